#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/fs.h"
#include "platform/posix/open_file.h"

namespace vellomark::platform {

std::expected<std::string, std::string> read_file_up_to(std::string_view path, std::size_t limit) {
    auto fd = posix::open_regular_for_reading(path);
    if (!fd) return std::unexpected(fd.error());
    struct stat info {};
    if (::fstat(fd->get(), &info) != 0) return std::unexpected(last_os_error_text());
    // Refused before a byte is read; the count below catches a file that grows meanwhile.
    if (static_cast<std::uint64_t>(info.st_size) > limit) {
        return std::unexpected(os_error_text(EFBIG));
    }
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        // One byte beyond the limit is enough to tell that the file is too long.
        const std::size_t left = limit - content.size();
        const std::size_t room = left < sizeof buffer ? left + 1 : sizeof buffer;
        const ssize_t got = ::read(fd->get(), buffer, room);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error_text());
        }
        if (got == 0) return content;
        if (static_cast<std::size_t>(got) > left) return std::unexpected(os_error_text(EFBIG));
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

std::expected<std::string, std::string> read_whole_file(std::string_view path) {
    return read_file_up_to(path, std::numeric_limits<std::size_t>::max());
}

}  // namespace vellomark::platform
