/// @brief Symbolic links and junctions for tests, where the system can make them.
#pragma once

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "win_fixture.h"

namespace vellomark::testing {

/// A symbolic link to a folder; false when the system makes none (Wine 8 answers success
/// without making anything, so the link's own presence is what counts).
inline bool make_folder_symlink(std::string_view link, std::string_view target) {
    ::CreateSymbolicLinkW(
        wide(link).c_str(), wide(target).c_str(),
        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    return exists_no_follow(link);
}

/// A junction (mount-point reparse point) to a folder; false when the system refuses it
/// (Wine 8 answers FSCTL_SET_REPARSE_POINT with ERROR_NOT_SUPPORTED). An empty folder stays
/// behind at `link` then.
inline bool make_junction(std::string_view link, std::string_view target) {
    if (!::CreateDirectoryW(wide(link).c_str(), nullptr)) return false;
    const HANDLE h =
        ::CreateFileW(wide(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const std::wstring substitute = L"\\??\\" + wide(target);
    const std::wstring print = wide(target);
    const auto substitute_bytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    const auto print_bytes = static_cast<WORD>(print.size() * sizeof(wchar_t));
    // REPARSE_DATA_BUFFER for a mount point: tag, data length, reserved, then four name
    // offsets and lengths, then both names, each followed by a NUL.
    const WORD data_bytes = static_cast<WORD>(8 + substitute_bytes + 2 + print_bytes + 2);
    std::vector<unsigned char> buffer(8 + data_bytes, 0);
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    const WORD header[] = {
        data_bytes, 0, 0, substitute_bytes, static_cast<WORD>(substitute_bytes + 2), print_bytes};
    std::memcpy(buffer.data(), &tag, 4);
    std::memcpy(buffer.data() + 4, header, sizeof header);
    std::memcpy(buffer.data() + 16, substitute.data(), substitute_bytes);
    std::memcpy(buffer.data() + 16 + substitute_bytes + 2, print.data(), print_bytes);
    DWORD returned = 0;
    const BOOL ok =
        ::DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(),
                          static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
    ::CloseHandle(h);
    return ok != 0;
}

}  // namespace vellomark::testing
