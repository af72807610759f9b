#include <windows.h>

#include "platform/fs.h"
#include "platform/windows/open_file.h"

namespace vellomark::platform {

// Opening without FILE_FLAG_OPEN_REPARSE_POINT follows links and junctions; no access is asked
// for, so files that others hold open without sharing still count.
bool exists(std::string_view path) {
    const auto handle = windows::open_file(path, {.flags = FILE_FLAG_BACKUP_SEMANTICS});
    if (!handle) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(handle->get(), &info) != 0;
}

}  // namespace vellomark::platform
