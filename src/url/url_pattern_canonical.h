/// @brief The encoding callbacks that canonicalize the fixed text of each URL Pattern component.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vellomark::url::url_pattern {

using Canonical = std::expected<std::string, std::string>;

[[nodiscard]] Canonical canonicalize_protocol(std::string_view value);
[[nodiscard]] Canonical canonicalize_userinfo(std::string_view value);  ///< username, password
/// Host-name text as a special scheme's host parser reads it (lower case, IPv4 normalized).
[[nodiscard]] Canonical canonicalize_hostname(std::string_view value);
[[nodiscard]] Canonical canonicalize_ipv6_hostname(std::string_view value);
[[nodiscard]] Canonical canonicalize_port(std::string_view value);
[[nodiscard]] Canonical canonicalize_pathname(std::string_view value);
[[nodiscard]] Canonical canonicalize_opaque_pathname(std::string_view value);
[[nodiscard]] Canonical canonicalize_search(std::string_view value);
[[nodiscard]] Canonical canonicalize_hash(std::string_view value);

}  // namespace vellomark::url::url_pattern
