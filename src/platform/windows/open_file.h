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

/// Opens `path`; a path holding a NUL is refused with the system's invalid-name text.
[[nodiscard]] std::expected<UniqueHandle, std::string> open_file(std::string_view path,
                                                                 const OpenRequest& request);

}  // namespace vellomark::platform::windows
