/// @brief Owned Windows handles, closed by their destructors.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace vellomark::platform::windows {

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
/// A handle from CreateFileW; never holds INVALID_HANDLE_VALUE (see `own_file_handle`).
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

/// Takes over a CreateFileW result; INVALID_HANDLE_VALUE gives an empty owner.
[[nodiscard]] inline UniqueHandle own_file_handle(HANDLE handle) {
    return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

struct FindCloser {
    void operator()(HANDLE handle) const { ::FindClose(handle); }
};
/// A handle from FindFirstFileExW, closed with FindClose.
using UniqueFindHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, FindCloser>;

}  // namespace vellomark::platform::windows
