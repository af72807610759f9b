#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/fs.h"
#include "platform/posix/c_path.h"

namespace vellomark::platform {
namespace {

bool is_folder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

/// Makes one folder whose parent exists; an existing folder (or link to one) is fine.
/// An existing non-folder is EEXIST at the end of the path and ENOTDIR on the way there.
std::expected<void, std::string> make_one(const std::string& path, bool last) {
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    const int error = errno;
    if (error == EEXIST) {
        if (is_folder(path)) return {};
        return std::unexpected(os_error_text(last ? EEXIST : ENOTDIR));
    }
    return std::unexpected(os_error_text(error));
}

}  // namespace

std::expected<void, std::string> create_folders(std::string_view path) {
    auto native = posix::c_path(path);
    if (!native) return std::unexpected(os_error_text(EINVAL));
    if (native->empty()) return std::unexpected(os_error_text(ENOENT));
    if (is_folder(*native)) return {};
    const std::string& full = *native;
    for (std::size_t slash = full.find('/', 1); slash != std::string::npos;
         slash = full.find('/', slash + 1)) {
        if (full[slash - 1] == '/') continue;  // "a//b": the prefix was made at the first slash
        if (full.find_first_not_of('/', slash) == std::string::npos) break;  // trailing slashes
        const std::string prefix = full.substr(0, slash);
        if (is_folder(prefix)) continue;
        if (auto made = make_one(prefix, false); !made) return made;
    }
    return make_one(full, true);
}

}  // namespace vellomark::platform
