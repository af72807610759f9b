/// @brief Names for files made new beside their final place: short, not to be guessed, and
/// recognisable as this program's own when a killed run leaves one behind.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vellomark::platform {

/// ".vellomark-" then 16 random lowercase hex digits, then ".tmp": a name no product rule
/// matches, short enough for any folder, drawn from the system's random source; its error text
/// when that source fails.
[[nodiscard]] std::expected<std::string, std::string> staging_name();

/// True for exactly the names `staging_name` makes.
[[nodiscard]] bool is_staging_name(std::string_view name);

/// How many names are tried before giving up on a folder where each one is taken.
inline constexpr int kStagingAttempts = 16;

}  // namespace vellomark::platform
