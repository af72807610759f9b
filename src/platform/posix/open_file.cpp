#include "platform/posix/open_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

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

namespace {

/// The system text that refuses a file of this kind; nothing for a regular file.
std::optional<std::string> refusal_of(mode_t mode) {
    if (S_ISREG(mode)) return std::nullopt;
    // A folder opens for reading on POSIX; refuse it here, as Windows does on opening.
    if (S_ISDIR(mode)) return os_error_text(EISDIR);
    // A FIFO or socket cannot be read by position; a device is no file the program reads.
    if (S_ISFIFO(mode) || S_ISSOCK(mode)) return os_error_text(ESPIPE);
    return os_error_text(EINVAL);
}

}  // namespace

std::expected<UniqueFd, std::string> open_regular_for_reading(std::string_view path) {
    const auto native = c_path(path);
    if (!native) return std::unexpected(os_error_text(EINVAL));
    // Judged by name before opening, since opening a device or a FIFO may have effects of its
    // own; a link counts as what it leads to, as opening would follow it.
    struct stat named {};
    if (::stat(native->c_str(), &named) != 0) return std::unexpected(last_os_error_text());
    if (auto refused = refusal_of(named.st_mode)) return std::unexpected(std::move(*refused));

    // O_NONBLOCK: should the name have been swapped for a FIFO since, the open does not wait for
    // a writer; the handle is judged again below.
    auto fd = open_file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd) return fd;
    struct stat opened {};
    if (::fstat(fd->get(), &opened) != 0) return std::unexpected(last_os_error_text());
    if (auto refused = refusal_of(opened.st_mode)) return std::unexpected(std::move(*refused));
    const int flags = ::fcntl(fd->get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd->get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return std::unexpected(last_os_error_text());
    }
    return fd;
}

}  // namespace vellomark::platform::posix
