/*
 * Renames or moves a file, replacing any file already at `to`, and returns only after the move is
 * written through to disk. If either path holds a NUL, it fails as an invalid name.
 */
#include <windows.h>

#include "platform/fs.h"
#include "platform/windows/system_path.h"

namespace vellomark::platform {

std::expected<void, std::string> rename_file(std::string_view from, std::string_view to) {
    const auto wide_from = windows::system_path(from);
    const auto wide_to = windows::system_path(to);
    if (!wide_from || !wide_to) return std::unexpected(os_error_text(ERROR_INVALID_NAME));
    if (!::MoveFileExW(wide_from->c_str(), wide_to->c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return std::unexpected(last_os_error_text());
    }
    return {};
}

}  // namespace vellomark::platform
