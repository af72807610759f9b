#include "common/float_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace vellomark {

std::string float_text(double value) {
    if (!std::isfinite(value)) {
        return value != value ? "NaN" : (value > 0 ? "inf" : "-inf");
    }
    // The scientific form gives the shortest digits with their exponent apart, "-1.2345e+02"; the
    // fixed form would give the exact binary value of a large number, not its shortest digits.
    std::array<char, 32> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                         std::chars_format::scientific);
    std::string_view scientific(buffer.data(), end);
    std::string text;
    if (scientific.front() == '-') {
        text.push_back('-');
        scientific.remove_prefix(1);
    }
    const auto e = scientific.find('e');
    std::string digits;
    for (const char c : scientific.substr(0, e)) {
        if (c != '.') {
            digits.push_back(c);
        }
    }
    std::string_view exponent_text = scientific.substr(e + 1);
    const bool negative_exponent = exponent_text.front() == '-';
    exponent_text.remove_prefix(1);  // the sign, always written
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    // The decimal point comes after `point` digits: 10^(point-1) <= |value| < 10^point.
    const auto point = static_cast<std::ptrdiff_t>(negative_exponent ? 1 - exponent : 1 + exponent);
    const auto length = static_cast<std::ptrdiff_t>(digits.size());
    if (point <= 0) {
        text += "0.";
        text.append(static_cast<std::size_t>(-point), '0');
        text += digits;
    } else if (point >= length) {
        text += digits;
        text.append(static_cast<std::size_t>(point - length), '0');
        text += ".0";
    } else {
        text.append(digits, 0, static_cast<std::size_t>(point));
        text.push_back('.');
        text.append(digits, static_cast<std::size_t>(point));
    }
    return text;
}

}  // namespace vellomark
