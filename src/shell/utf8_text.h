/// @brief UTF-8 decoding that replaces every invalid sequence with U+FFFD, as browsers do.
#pragma once

#include <string>
#include <string_view>

namespace vellomark::shell {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

/// The code points of `bytes`; each maximal invalid subpart becomes one U+FFFD.
[[nodiscard]] std::u32string decode_utf8_lossy(std::string_view bytes);

/// `bytes` with each maximal invalid subpart replaced by U+FFFD (valid UTF-8 comes back as is).
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);

[[nodiscard]] std::string encode_utf8(std::u32string_view code_points);

}  // namespace vellomark::shell
