/// @brief UTF-8 by the standard's rule: checking, decoding with U+FFFD for bad bytes, encoding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellomark {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

/// One step of decoding: the code point at a position and the bytes it takes. An ill-formed
/// sequence is not `valid`; its `length` is then that of its maximal ill-formed subpart (at least
/// one byte) and its code point U+FFFD.
struct Utf8Char {
    char32_t code_point;
    std::size_t length;
    bool valid;
};

/// Decodes the character that starts at `bytes[at]` (`at` < `bytes.size()`). No overlong forms,
/// no surrogates, nothing above U+10FFFF, no sequence cut short.
[[nodiscard]] Utf8Char decode_utf8_at(std::string_view bytes, std::size_t at);

/// Well-formed UTF-8 kept as it is; each maximal ill-formed subpart (overlong forms, surrogates,
/// values above U+10FFFF, cut sequences, stray bytes) becomes one U+FFFD, as browsers decode.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

/// The code points of `bytes`; each maximal ill-formed subpart becomes one U+FFFD.
[[nodiscard]] std::u32string decode_utf8_lossy(std::string_view bytes);

/// Appends the UTF-8 form of `code_point` (at most U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

[[nodiscard]] std::string encode_utf8(std::u32string_view code_points);

/// Checks UTF-8 one byte at a time, by the same rule as decode_utf8_at, for text that arrives in
/// pieces.
class Utf8Check {
  public:
    void feed(unsigned char byte);
    /// True when every byte so far belongs to a whole, valid character.
    [[nodiscard]] bool valid() const { return !broken_ && pending_ == 0; }

  private:
    int pending_ = 0;
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
    bool broken_ = false;
};

}  // namespace vellomark
