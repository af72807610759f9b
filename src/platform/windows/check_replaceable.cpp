#include <windows.h>

#include "platform/fs.h"
#include "platform/windows/open_file.h"

namespace vellomark::platform {

// Opening for writing without OPEN_ALWAYS or TRUNCATE changes nothing; a read-only file, a
// folder (or a link to one) and a file held open without shared writing refuse it with their
// own texts. The link itself is opened, never what it points at.
std::expected<void, std::string> check_replaceable(std::string_view path) {
    const auto handle =
        windows::open_file(path, {.access = GENERIC_WRITE, .flags = FILE_FLAG_OPEN_REPARSE_POINT});
    if (handle) return {};
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return {};
    return std::unexpected(handle.error());
}

}  // namespace vellomark::platform
