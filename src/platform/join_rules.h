/// @brief The path-joining rule of each platform, as pure functions testable on any of them.
#pragma once

#include <string>
#include <string_view>

namespace vellomark::platform {

/// "\\" between the parts unless `left` is empty or ends in "\\" or "/".
[[nodiscard]] std::string join_windows(std::string_view left, std::string_view part);
/// "/" between the parts unless `left` is empty or ends in "/".
[[nodiscard]] std::string join_posix(std::string_view left, std::string_view part);

}  // namespace vellomark::platform
