/// @brief Whether an entry name stays inside the folder it is extracted into.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellomark::zip {

/// The name unchanged when it is a safe relative path; nothing when it holds NUL, begins with
/// a root ("/" or "\"; network, device and verbatim prefixes all begin so) or a drive ("C:"),
/// or when ".." would climb above the top. Both "/" and "\" separate components.
[[nodiscard]] std::optional<std::string> safe_relative_path(std::string_view name);

}  // namespace vellomark::zip
