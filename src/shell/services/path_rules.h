/// @brief POSIX path rules for the path service, as the web platform's path modules apply them.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vellomark::shell::services {

/// Collapses "//", "." and ".." (".." above the root stays at the root; in a relative path it is
/// kept); a trailing "/" is kept; "" becomes ".".
[[nodiscard]] std::string normalize_path(std::string_view path);
/// The non-empty parts joined with "/", then normalized; no parts gives ".".
[[nodiscard]] std::string join_paths(std::span<const std::string> parts);
/// Right to left until a part is absolute, on top of `cwd` when none is; normalized, no trailing
/// "/".
[[nodiscard]] std::string resolve_paths(std::span<const std::string> parts, std::string_view cwd);
/// Everything before the last part ("/" for "/a", "." for "a").
[[nodiscard]] std::string dirname(std::string_view path);
/// The last part, trailing "/" ignored; `suffix` is taken off its end unless it is the whole part.
[[nodiscard]] std::string basename(std::string_view path, std::string_view suffix = {});
/// From the last "." of the last part, unless that part starts with its only dot (".bashrc") or is
/// "..".
[[nodiscard]] std::string extname(std::string_view path);
[[nodiscard]] bool is_absolute(std::string_view path);

}  // namespace vellomark::shell::services
