#include <windows.h>

#include "platform/fs.h"
#include "platform/windows/open_file.h"

namespace vellomark::platform {

// The rename that puts a file in place needs the target deletable as well as writable: a file
// that another program holds open sharing writing but not deletion opens for writing, yet
// cannot be replaced. Asking for both, without OPEN_ALWAYS or TRUNCATE, changes nothing; such a
// file gives the sharing violation, a read-only file, a folder (or a link to one) their own
// texts. The link itself is opened, never what it points at.
std::expected<void, std::string> check_replaceable(std::string_view path) {
    const auto handle = windows::open_file(
        path, {.access = GENERIC_WRITE | DELETE, .flags = FILE_FLAG_OPEN_REPARSE_POINT});
    if (handle) return {};
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return {};
    return std::unexpected(handle.error());
}

}  // namespace vellomark::platform
