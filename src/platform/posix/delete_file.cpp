#include <unistd.h>

#include <cerrno>

#include "platform/fs.h"
#include "platform/posix/c_path.h"

namespace vellomark::platform {

// unlink(2) refuses folders (EISDIR), which keeps this to files; a link is removed, never
// what it points at.
std::expected<void, std::string> delete_file(std::string_view path) {
    const auto native = posix::c_path(path);
    if (!native) return std::unexpected(os_error_text(EINVAL));
    if (::unlink(native->c_str()) != 0) return std::unexpected(last_os_error_text());
    return {};
}

}  // namespace vellomark::platform
