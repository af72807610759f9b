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
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, for ever.
    auto fd = open_file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd) return fd;
    struct stat info {};
    if (::fstat(fd->get(), &info) != 0) return std::unexpected(last_os_error_text());
    // A folder opens for reading on POSIX; refuse it here, as Windows does on opening.
    if (S_ISDIR(info.st_mode)) return std::unexpected(os_error_text(EISDIR));
    // A FIFO or socket cannot be read by position; a device is no file the program reads.
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
        return std::unexpected(os_error_text(ESPIPE));
    }
    if (!S_ISREG(info.st_mode)) return std::unexpected(os_error_text(EINVAL));
    const int flags = ::fcntl(fd->get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd->get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return std::unexpected(last_os_error_text());
    }
    return fd;
}

}  // namespace vellomark::platform::posix
