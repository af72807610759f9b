#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs.h"
#include "platform/posix/c_path.h"
#include "platform/posix/file_objects.h"
#include "platform/posix/unique_fd.h"

namespace vellomark::platform {

std::expected<void, std::string> posix::check_replaceable_at(int dir, const char* name) {
    // Write access without O_CREAT or O_TRUNC changes nothing; O_NONBLOCK keeps a FIFO from
    // holding the call, O_NOFOLLOW keeps it to the entry itself.
    int fd = -1;
    do {
        fd = ::openat(dir, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        UniqueFd closed_at_return(fd);
        return {};
    }
    const int error = errno;
    if (error == ENOENT) return {};
    if (error == ELOOP) {
        // A link is replaced, not written through; one that stands for a folder fails as one.
        struct stat info {};
        if (::fstatat(dir, name, &info, 0) == 0 && S_ISDIR(info.st_mode)) {
            return std::unexpected(os_error_text(EISDIR));
        }
        return {};
    }
    return std::unexpected(os_error_text(error));
}

std::expected<void, std::string> check_replaceable(std::string_view path) {
    const auto native = posix::c_path(path);
    if (!native) return std::unexpected(os_error_text(EINVAL));
    return posix::check_replaceable_at(AT_FDCWD, native->c_str());
}

}  // namespace vellomark::platform
