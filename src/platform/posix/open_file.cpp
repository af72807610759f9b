#include "platform/posix/open_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/fs.h"
#include "platform/posix/c_path.h"

namespace vellomark::platform::posix {

std::expected<UniqueFd, std::string> open_file(std::string_view path, int flags, unsigned mode) {
    const auto native = c_path(path);
    if (!native) return std::unexpected(os_error_text(EINVAL));
    int fd = -1;
    do {
        fd = ::open(native->c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(last_os_error_text());
    return UniqueFd(fd);
}

std::expected<UniqueFd, std::string> open_regular_for_reading(std::string_view path) {
    auto fd = open_file(path, O_RDONLY);
    if (!fd) return fd;
    struct stat info {};
    if (::fstat(fd->get(), &info) != 0) return std::unexpected(last_os_error_text());
    // A folder opens for reading on POSIX; refuse it here, as Windows does on opening.
    if (S_ISDIR(info.st_mode)) return std::unexpected(os_error_text(EISDIR));
    return fd;
}

}  // namespace vellomark::platform::posix
