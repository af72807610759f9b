/// @brief The origin of a page address in the form a page's own script sees it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellomark::shell {

/// scheme + "://" + host, then ":" + port when the port is not the scheme's default, as
/// `location.protocol + "//" + location.host` gives it in a document of that address; nothing
/// when `url` does not parse or has no host.
[[nodiscard]] std::optional<std::string> page_origin(std::string_view url);

}  // namespace vellomark::shell
