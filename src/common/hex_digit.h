/// @brief The value of an ASCII hex digit.
#pragma once

#include <optional>

namespace vellomark {

/// 0 to 15 for an ASCII hex digit of either case; none for any other byte or value.
[[nodiscard]] constexpr std::optional<int> hex_digit_value(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;
}

}  // namespace vellomark
