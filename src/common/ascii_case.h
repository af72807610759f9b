/// @brief ASCII case: lower-casing and case-blind comparisons of protocol words (header names,
/// schemes, percent-escapes), the same in every locale.
#pragma once

#include <algorithm>
#include <string_view>

namespace vellomark {

[[nodiscard]] constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

[[nodiscard]] constexpr bool same_letter(char a, char b) {
    return ascii_lower(a) == ascii_lower(b);
}

[[nodiscard]] constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, same_letter);
}

[[nodiscard]] constexpr bool contains_ignoring_case(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(), same_letter) !=
           text.end();
}

}  // namespace vellomark
