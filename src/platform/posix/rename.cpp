/*
 * Renames through std::rename after converting both paths to native C strings; a path that c_path
 * cannot convert is reported as EINVAL without touching the file system.
 */
#include <cerrno>
#include <cstdio>

#include "platform/fs.h"
#include "platform/posix/c_path.h"

namespace vellomark::platform {

std::expected<void, std::string> rename_file(std::string_view from, std::string_view to) {
    const auto native_from = posix::c_path(from);
    const auto native_to = posix::c_path(to);
    if (!native_from || !native_to) return std::unexpected(os_error_text(EINVAL));
    if (std::rename(native_from->c_str(), native_to->c_str()) != 0) {
        return std::unexpected(last_os_error_text());
    }
    return {};
}

}  // namespace vellomark::platform
