/*
 * True when stat reaches the path, following links; a path holding a NUL byte is always false.
 */
#include <sys/stat.h>

#include "platform/fs.h"
#include "platform/posix/c_path.h"

namespace vellomark::platform {

bool exists(std::string_view path) {
    const auto native = posix::c_path(path);
    struct stat info {};
    return native && ::stat(native->c_str(), &info) == 0;
}

}  // namespace vellomark::platform
