/// @brief CreateFileW for the file functions: UTF-8 paths, errors as the system's text.
#pragma once

#include <windows.h>

#include <expected>
#include <string>
#include <string_view>

#include "platform/windows/unique_handle.h"

namespace vellomark::platform::windows {

/// What CreateFileW is asked for; sharing defaults to read, write and delete.
struct OpenRequest {
    DWORD access = 0;
    DWORD disposition = OPEN_EXISTING;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
};

/// Opens `path`; a path holding a NUL is refused with the system's invalid-name text. After a
/// failure GetLastError still gives its code.
[[nodiscard]] std::expected<UniqueHandle, std::string> open_file(std::string_view path,
                                                                 const OpenRequest& request);

/// Opens an existing file for reading, sharing reading, writing and deletion, and keeps it only
/// when it is a file on a disk: a pipe, console or other device is refused with the system's
/// invalid-function text (a folder never opens without backup semantics: access denied).
[[nodiscard]] std::expected<UniqueHandle, std::string> open_regular_for_reading(
    std::string_view path);

}  // namespace vellomark::platform::windows
