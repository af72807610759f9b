#include <windows.h>

#include "platform/fs.h"
#include "platform/windows/open_file.h"

namespace vellomark::platform {

// Shares reading, writing and deletion, so a terminal that holds the file open is no obstacle.
std::expected<std::string, std::string> read_whole_file(std::string_view path) {
    const auto handle = windows::open_regular_for_reading(path);
    if (!handle) return std::unexpected(handle.error());
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(handle->get(), buffer, sizeof buffer, &got, nullptr)) {
            return std::unexpected(last_os_error_text());
        }
        if (got == 0) return content;
        content.append(buffer, got);
    }
}

}  // namespace vellomark::platform
