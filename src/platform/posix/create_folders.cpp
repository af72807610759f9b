#include <sys/stat.h>
#include <unistd.h>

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
std::expected<void, std::string> make_one(const std::string& path, bool last, mode_t mode) {
    if (::mkdir(path.c_str(), mode) == 0) return {};
    const int error = errno;
    if (error == EEXIST) {
        if (is_folder(path)) return {};
        return std::unexpected(os_error_text(last ? EEXIST : ENOTDIR));
    }
    return std::unexpected(os_error_text(error));
}

std::expected<void, std::string> make_tree(std::string_view path, mode_t mode) {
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
        if (auto made = make_one(prefix, false, mode); !made) return made;
    }
    return make_one(full, true, mode);
}

}  // namespace

std::expected<void, std::string> create_folders(std::string_view path) {
    return make_tree(path, 0777);
}

std::expected<void, std::string> create_private_folders(std::string_view path) {
    const auto made = make_tree(path, 0700);
    const auto native = posix::c_path(path);
    struct stat info {};
    if (!native || ::lstat(native->c_str(), &info) != 0) {
        return made ? std::unexpected(last_os_error_text()) : made;
    }
    // Whoever may write the folder may plant a package in it or a link where a download goes.
    if (S_ISLNK(info.st_mode)) return std::unexpected(os_error_text(ELOOP));
    // A file in the way is left for the caller's next step to meet.
    if (!S_ISDIR(info.st_mode)) return {};
    if (!made) return made;
    if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return std::unexpected(os_error_text(EACCES));
    }
    return {};
}

}  // namespace vellomark::platform
