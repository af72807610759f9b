/// @brief The product's EA version installed in a terminal, read from its EA file names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellomark::mt5 {

/// The version in an EA file name: after the first "_v", before the final ".ex5" (may be
/// empty); nothing for a name that is no EA file name or holds no "_v".
[[nodiscard]] std::optional<std::string_view> ea_version_from_name(std::string_view name);

/// The byte-wise greatest version among the EA files in "MQL5" then "Experts" of the
/// terminal folder `path`; nothing when there is none or the folder cannot be listed.
[[nodiscard]] std::optional<std::string> find_installed_version(std::string_view path);

}  // namespace vellomark::mt5
