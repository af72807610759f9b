/// @brief The origin of a page address in the form a page's own script sees it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vellomark::shell {

/// scheme + "://" + host, then ":" + port when the port is not the scheme's default, as
/// `location.protocol + "//" + location.host` gives it in a document of that address; nothing
/// when `url` does not parse or has no host.
[[nodiscard]] std::optional<std::string> page_origin(std::string_view url);

/// Whether the document at `url` is of one of `origins` (as `page_origin` writes them): scheme,
/// host and port all alike.
[[nodiscard]] bool has_origin_of(std::string_view url, std::span<const std::string> origins);

}  // namespace vellomark::shell
