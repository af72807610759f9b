/// @brief Text from the system calls that fill a caller's buffer and answer the size they need
/// when it is too small (GetTempPathW, GetFullPathNameW and their kind).
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace vellomark::platform::windows {

/// Calls `fill(size, buffer)` until the text fits: it answers the text's length without its NUL,
/// or the size it needs, NUL included, when the buffer is too small; 0 is a failure.
template <typename Fill>
[[nodiscard]] std::optional<std::wstring> buffer_text(std::size_t first_size, Fill fill) {
    std::wstring buffer(first_size, L'\0');
    for (;;) {
        const DWORD length = fill(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(length);
    }
}

}  // namespace vellomark::platform::windows
