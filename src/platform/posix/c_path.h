/// @brief Paths handed to POSIX calls, which end a path at its first NUL byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellomark::platform::posix {

/// The path as a NUL-terminated string, or nothing when it holds a NUL byte and so names
/// no file the system could reach.
[[nodiscard]] inline std::optional<std::string> c_path(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(path);
}

}  // namespace vellomark::platform::posix
