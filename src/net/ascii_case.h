/// @brief Comparisons of header names and values, which HTTP treats without regard to ASCII case.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace vellomark::net {

[[nodiscard]] inline bool same_letter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
}

[[nodiscard]] inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, same_letter);
}

[[nodiscard]] inline bool contains_ignoring_case(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(), same_letter) !=
           text.end();
}

}  // namespace vellomark::net
