/// @brief Names for files made new beside their final place: short, and not to be guessed.
#pragma once

#include <string>

namespace vellomark::platform {

/// "." then 16 random lowercase hex digits, then ".tmp": a name no product rule matches, short
/// enough for any folder, drawn from the system's random source.
[[nodiscard]] std::string staging_name();

/// How many names are tried before giving up on a folder where each one is taken.
inline constexpr int kStagingAttempts = 16;

}  // namespace vellomark::platform
