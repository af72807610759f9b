/// @brief The URL Pattern standard's constructor-string parser: one string into its components.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vellomark::url::url_pattern {

/// The components a constructor string spells out; absent ones are not set.
struct UrlPatternInit {
    std::optional<std::string> protocol;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> hostname;
    std::optional<std::string> port;
    std::optional<std::string> pathname;
    std::optional<std::string> search;
    std::optional<std::string> hash;
};

/// Splits e.g. "https://example.com/*" into protocol "https", hostname "example.com", port ""
/// (a host without a port means the default port) and pathname "/*"; username, password, search
/// and hash stay absent.
[[nodiscard]] std::expected<UrlPatternInit, std::string> parse_constructor_string(
    std::string_view input);

}  // namespace vellomark::url::url_pattern
