/// @brief The one rule by which a part is appended to a path.
#pragma once

#include <string>
#include <string_view>

namespace vellomark::platform {

/// Appends `part` with one separator between, unless `left` is empty or already ends in
/// a backslash or a slash. The separator is "\\" on Windows and "/" elsewhere.
[[nodiscard]] std::string join(std::string_view left, std::string_view part);

}  // namespace vellomark::platform
