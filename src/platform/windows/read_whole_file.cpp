#include <windows.h>

#include <limits>

#include "platform/fs.h"
#include "platform/windows/open_file.h"

namespace vellomark::platform {

// Shares reading, writing and deletion, so a terminal that holds the file open is no obstacle.
std::expected<std::string, std::string> read_file_up_to(std::string_view path, std::size_t limit) {
    const auto handle = windows::open_regular_for_reading(path);
    if (!handle) return std::unexpected(handle.error());
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle->get(), &size)) return std::unexpected(last_os_error_text());
    // Refused before a byte is read; the count below catches a file that grows meanwhile.
    if (static_cast<unsigned long long>(size.QuadPart) > limit) {
        return std::unexpected(os_error_text(ERROR_FILE_TOO_LARGE));
    }
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        // One byte beyond the limit is enough to tell that the file is too long.
        const std::size_t left = limit - content.size();
        const DWORD room =
            left < sizeof buffer ? static_cast<DWORD>(left + 1) : DWORD{sizeof buffer};
        DWORD got = 0;
        if (!::ReadFile(handle->get(), buffer, room, &got, nullptr)) {
            return std::unexpected(last_os_error_text());
        }
        if (got == 0) return content;
        if (got > left) return std::unexpected(os_error_text(ERROR_FILE_TOO_LARGE));
        content.append(buffer, got);
    }
}

std::expected<std::string, std::string> read_whole_file(std::string_view path) {
    return read_file_up_to(path, std::numeric_limits<std::size_t>::max());
}

}  // namespace vellomark::platform
