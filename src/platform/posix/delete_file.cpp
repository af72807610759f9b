#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs.h"
#include "platform/posix/c_path.h"

namespace vellomark::platform {

// unlink(2) refuses folders (EISDIR), which keeps this to files; a link is removed, never
// what it points at. A link to a folder is refused as the folder would be: it stands for one.
std::expected<void, std::string> delete_file(std::string_view path) {
    const auto native = posix::c_path(path);
    if (!native) return std::unexpected(os_error_text(EINVAL));
    struct stat info {};
    if (::lstat(native->c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
        ::stat(native->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return std::unexpected(os_error_text(EISDIR));
    }
    if (::unlink(native->c_str()) != 0) return std::unexpected(last_os_error_text());
    return {};
}

}  // namespace vellomark::platform
