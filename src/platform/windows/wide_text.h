/// @brief Native paths (UTF-8, or WTF-8 for names with unpaired surrogates) to the system's
/// UTF-16 and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellomark::platform::windows {

/// The UTF-16 form of a native path: UTF-8, where the 3-byte form of a surrogate stands for that
/// unit itself (WTF-8) and other ill-formed bytes become U+FFFD; nothing when it holds a NUL,
/// which would cut the path short for the system.
[[nodiscard]] std::optional<std::wstring> to_wide(std::string_view native);

/// The native form of a UTF-16 name, without loss: unpaired surrogates in their 3-byte form.
[[nodiscard]] std::string to_wtf8(std::wstring_view utf16);

/// UTF-8 of a UTF-16 name for display; each unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string from_wide(std::wstring_view utf16);

}  // namespace vellomark::platform::windows
