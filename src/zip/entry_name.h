/// @brief Entry names as text: UTF-8 with invalid sequences replaced, or IBM code page 437.
#pragma once

#include <string>
#include <string_view>

namespace vellomark::zip {

/// Each maximal invalid subsequence becomes one U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);
/// Code page 437 to UTF-8; the lower half is ASCII.
[[nodiscard]] std::string cp437_to_utf8(std::string_view bytes);

}  // namespace vellomark::zip
