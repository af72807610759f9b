/// @brief Byte names made into valid UTF-8, each ill-formed sequence replaced by U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace vellomark::platform {

/// Keeps well-formed UTF-8 as it is; each maximal ill-formed subpart (overlong forms,
/// surrogates, values above U+10FFFF, cut sequences, stray bytes) becomes one U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

}  // namespace vellomark::platform
