#include <windows.h>

#include "platform/fs.h"
#include "platform/windows/missing_declarations.h"
#include "platform/windows/open_file.h"
#include "platform/windows/system_path.h"

namespace vellomark::platform {
namespace {

/// The second kind of deletion, which ignores the read-only attribute: open the entry itself
/// (not a link's target) for deletion only and mark it deleted with POSIX semantics. Opened
/// without FILE_FLAG_BACKUP_SEMANTICS, so a folder (or a link to one) never opens here.
bool delete_ignoring_read_only(std::string_view path) {
    const auto handle =
        windows::open_file(path, {.access = DELETE, .flags = FILE_FLAG_OPEN_REPARSE_POINT});
    if (!handle) return false;
    windows::DispositionInfoEx info{.flags = windows::kDispositionDelete |
                                             windows::kDispositionPosixSemantics |
                                             windows::kDispositionIgnoreReadonly};
    return ::SetFileInformationByHandle(handle->get(), windows::kFileDispositionInfoEx, &info,
                                        sizeof info) != 0;
}

/// The entry itself (a link not followed) is a folder, a folder's link or a junction. Asked
/// with no access, so sharing never stands in the way.
bool is_folder_entry(std::string_view path) {
    const auto handle = windows::open_file(
        path, {.flags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS});
    BY_HANDLE_FILE_INFORMATION info{};
    return handle && ::GetFileInformationByHandle(handle->get(), &info) != 0 &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::expected<void, std::string> delete_file(std::string_view path) {
    const auto wide = windows::system_path(path);
    if (!wide) return std::unexpected(os_error_text(ERROR_INVALID_NAME));
    // A link to a folder stands for the folder and fails as one would, whatever the system's
    // DeleteFileW makes of it (Wine removes a Unix link to a folder).
    if (is_folder_entry(path)) return std::unexpected(os_error_text(ERROR_ACCESS_DENIED));
    if (::DeleteFileW(wide->c_str())) return {};
    const DWORD error = ::GetLastError();
    // Read-only files answer access denied; when the retry fails too, that first error stands.
    if (error == ERROR_ACCESS_DENIED && delete_ignoring_read_only(path)) return {};
    return std::unexpected(os_error_text(static_cast<int>(error)));
}

}  // namespace vellomark::platform
