/// @brief The one rule by which a part is appended to a path.
#pragma once

#include <string>
#include <string_view>

namespace vellomark::platform {

/// Appends `part` with one separator between, unless `left` is empty or already ends in a
/// separator. On Windows the separator is "\\" and a trailing "\\" or "/" counts
/// (`join_windows`); elsewhere it is "/" and only "/" counts, a backslash being an ordinary
/// name byte there (`join_posix`).
[[nodiscard]] std::string join(std::string_view left, std::string_view part);

}  // namespace vellomark::platform
