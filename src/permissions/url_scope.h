/// @brief The URL-opening service's scope test: which URLs a page may open, and with what.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "permissions/granted_table.h"

namespace vellomark::permissions {

/// Refused when a denied value matches, allowed when an allowed value matches, refused otherwise.
/// A value `{"url": glob}` matches when the whole URL, as the page sent it, passes the glob
/// ("*" is any run, "/" included, case-sensitive) and the request names no program.
/// Refusal: "Not allowed to open url " + url, then " with " + program when one was named.
[[nodiscard]] std::expected<void, std::string> check_url_scope(
    const ServiceScope& scope, std::string_view url, std::optional<std::string_view> program);

}  // namespace vellomark::permissions
