/// @brief URL patterns compiled from the URL Pattern standard's constructor-string form.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "url/url_pattern_matcher.h"

namespace vellomark::url {

enum class UrlComponent : std::size_t {
    protocol,
    username,
    password,
    hostname,
    port,
    pathname,
    search,
    hash,
};

/// A pattern such as "https://manager.example.com/*". Components the string does not spell out
/// are wildcards ("*"); so is a search or hash that is absent or empty, and a pathname that is
/// absent, empty or exactly "/". A host without a port means the scheme's default port. Custom
/// regular-expression groups ("(\\d+)") are refused.
class UrlPattern {
  public:
    [[nodiscard]] static std::expected<UrlPattern, std::string> compile(
        std::string_view constructor_string);

    /// Parses `url` (an absolute URL) and matches every component; a URL that does not parse
    /// matches nothing.
    [[nodiscard]] bool matches(std::string_view url) const;

    /// The component's pattern text before canonicalization, e.g. "*" or "/*".
    [[nodiscard]] std::string_view component(UrlComponent which) const {
        return patterns_[static_cast<std::size_t>(which)];
    }

  private:
    std::array<std::string, 8> patterns_;
    std::array<url_pattern::ComponentMatcher, 8> matchers_;
};

/// The pattern of every page of the remote manager: `remote_manager_url` + "/*".
[[nodiscard]] std::expected<UrlPattern, std::string> remote_page_pattern(
    std::string_view remote_manager_url);

}  // namespace vellomark::url
