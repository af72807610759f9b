#include <unistd.h>

#include <cerrno>

#include "platform/fs.h"
#include "platform/posix/open_file.h"

namespace vellomark::platform {

std::expected<std::string, std::string> read_whole_file(std::string_view path) {
    auto fd = posix::open_regular_for_reading(path);
    if (!fd) return std::unexpected(fd.error());
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd->get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error_text());
        }
        if (got == 0) return content;
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace vellomark::platform
