#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs.h"
#include "platform/posix/c_path.h"
#include "platform/posix/unique_fd.h"

namespace vellomark::platform {

std::expected<void, std::string> check_replaceable(std::string_view path) {
    const auto native = posix::c_path(path);
    if (!native) return std::unexpected(os_error_text(EINVAL));
    // Write access without O_CREAT or O_TRUNC changes nothing; O_NONBLOCK keeps a FIFO from
    // holding the call, O_NOFOLLOW keeps it to the entry itself.
    int fd = -1;
    do {
        fd = ::open(native->c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        posix::UniqueFd closed_at_return(fd);
        return {};
    }
    const int error = errno;
    if (error == ENOENT) return {};
    if (error == ELOOP) {
        // A link is replaced, not written through; one that stands for a folder fails as one.
        struct stat info {};
        if (::stat(native->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return std::unexpected(os_error_text(EISDIR));
        }
        return {};
    }
    return std::unexpected(os_error_text(error));
}

}  // namespace vellomark::platform
