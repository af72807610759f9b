/// @brief UTF-8 text to the system's UTF-16 and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellomark::platform::windows {

/// The UTF-16 form of a UTF-8 path (ill-formed bytes become U+FFFD); nothing when it holds a
/// NUL, which would cut the path short for the system.
[[nodiscard]] std::optional<std::wstring> to_wide(std::string_view utf8);

/// UTF-8 of a UTF-16 name; each unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string from_wide(std::wstring_view utf16);

}  // namespace vellomark::platform::windows
