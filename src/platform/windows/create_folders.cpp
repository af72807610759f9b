#include <windows.h>

#include <string>

#include "platform/fs.h"
#include "platform/windows/private_folder.h"
#include "platform/windows/system_path.h"

namespace vellomark::platform {
namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_folder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

/// The path without its last component; nothing when there is no separator to cut at. A cut
/// right after "X:" keeps the separator, since "X:" alone is the drive's current folder.
std::optional<std::wstring> parent_of(const std::wstring& path) {
    std::size_t end = path.size();
    while (end > 0 && is_separator(path[end - 1])) --end;
    while (end > 0 && !is_separator(path[end - 1])) --end;
    if (end == 0) return std::nullopt;
    std::size_t cut = end - 1;
    while (cut > 0 && is_separator(path[cut - 1])) --cut;
    if (cut == 0) return std::nullopt;
    if (path[cut - 1] == L':') ++cut;
    return path.substr(0, cut);
}

/// Makes `path` and whatever parents it lacks. Only a missing parent makes a parent worth
/// trying; a folder that exists afterwards (made by someone else, or a drive root that refuses
/// creation) is success.
DWORD make_tree(const std::wstring& path) {
    if (::CreateDirectoryW(path.c_str(), nullptr)) return ERROR_SUCCESS;
    DWORD error = ::GetLastError();
    if (error != ERROR_PATH_NOT_FOUND) return is_folder(path) ? ERROR_SUCCESS : error;
    const auto parent = parent_of(path);
    if (!parent) return error;
    if (const DWORD parent_error = make_tree(*parent); parent_error != ERROR_SUCCESS) {
        return parent_error;
    }
    if (::CreateDirectoryW(path.c_str(), nullptr)) return ERROR_SUCCESS;
    error = ::GetLastError();
    return is_folder(path) ? ERROR_SUCCESS : error;
}

}  // namespace

std::expected<void, std::string> create_folders(std::string_view path) {
    const auto wide = windows::system_path(path);
    if (!wide) return std::unexpected(os_error_text(ERROR_INVALID_NAME));
    if (wide->empty()) return std::unexpected(os_error_text(ERROR_PATH_NOT_FOUND));
    if (const DWORD error = make_tree(*wide); error != ERROR_SUCCESS) {
        return std::unexpected(os_error_text(static_cast<int>(error)));
    }
    return {};
}

// Whoever else may write the folder could plant a package in it, and a link or junction could
// lead the cache anywhere: those are refused. Windows' per-user temporary folder is the user's
// alone by its access rules, and what is made in it inherits them. Something that is no folder
// is left as it is, to fail when a file is made in it.
std::expected<void, std::string> create_private_folders(std::string_view path) {
    if (auto made = create_folders(path); !made) {
        const auto wide = windows::system_path(path);
        const DWORD attributes =
            wide ? ::GetFileAttributesW(wide->c_str()) : INVALID_FILE_ATTRIBUTES;
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
            return made;
        }
        return {};
    }
    return windows::check_private_folder(path);
}

}  // namespace vellomark::platform
