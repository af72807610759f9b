// Numbers of JsonPullReader: integers kept exact in 64 bits, everything else as a double.
#include <algorithm>
#include <limits>

#include "package/json_pull_reader.h"

namespace vellomark::package {
namespace {

constexpr std::string_view kEofInValue = "EOF while parsing a value";
constexpr std::string_view kInvalidNumber = "invalid number";

// Exponents only leave the 32-bit range for bodies of gigabytes; they stop at its ends.
std::int32_t saturate(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Whether `value * 10 + digit` goes past `max`.
template <typename T>
bool overflows(T value, T digit, T max) {
    return value >= max / 10 && (value > max / 10 || digit > max % 10);
}

}  // namespace

std::optional<JsonNumber> JsonPullReader::read_number() {
    bool positive = true;
    if (peek() == '-') {
        eat();
        positive = false;
    }
    return read_integer(positive);
}

std::optional<JsonNumber> JsonPullReader::read_integer(bool positive) {
    const int c = next();
    if (c < 0) {
        fail(kEofInValue);
        return std::nullopt;
    }
    if (c == '0') {
        // One leading zero only.
        if (is_digit(peek())) {
            fail(kInvalidNumber);
            return std::nullopt;
        }
        return read_after_integer(positive, 0);
    }
    if (!is_digit(c)) {
        fail(kInvalidNumber);
        return std::nullopt;
    }
    auto significand = static_cast<std::uint64_t>(c - '0');
    for (;;) {
        const int d = peek();
        if (!is_digit(d)) {
            return read_after_integer(positive, significand);
        }
        const auto digit = static_cast<std::uint64_t>(d - '0');
        if (overflows(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
            // Too long for 64 bits: the further digits only scale it.
            return read_long_integer(positive, significand);
        }
        eat();
        significand = significand * 10 + digit;
    }
}

std::optional<JsonNumber> JsonPullReader::read_after_integer(bool positive,
                                                             std::uint64_t significand) {
    const int c = peek();
    if (c == '.') {
        return read_fraction(positive, significand, 0);
    }
    if (c == 'e' || c == 'E') {
        return read_exponent(positive, significand, 0);
    }
    if (positive) {
        return significand;
    }
    // Negative integers beyond 64 bits, and minus zero, are doubles.
    const auto negated = static_cast<std::int64_t>(0 - significand);
    if (negated >= 0) {
        return -static_cast<double>(significand);
    }
    return negated;
}

std::optional<double> JsonPullReader::read_long_integer(bool positive, std::uint64_t significand) {
    std::int32_t exponent = 0;
    for (;;) {
        const int c = peek();
        if (is_digit(c)) {
            eat();
            exponent = saturate(std::int64_t{exponent} + 1);
        } else if (c == '.') {
            return read_fraction(positive, significand, exponent);
        } else if (c == 'e' || c == 'E') {
            return read_exponent(positive, significand, exponent);
        } else {
            return finish_double(positive, significand, exponent);
        }
    }
}

std::optional<double> JsonPullReader::read_fraction(bool positive, std::uint64_t significand,
                                                    std::int32_t exponent) {
    eat();  // "."
    std::int32_t places = 0;
    bool saw_digit = false;
    for (;;) {
        const int c = peek();
        if (!is_digit(c)) {
            break;
        }
        saw_digit = true;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (overflows(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
            // Digits past 64 bits of significand are dropped.
            while (is_digit(peek())) {
                eat();
            }
            break;
        }
        eat();
        significand = significand * 10 + digit;
        places = saturate(std::int64_t{places} + 1);
    }
    if (!saw_digit) {
        fail(peek() == kEnd ? kEofInValue : kInvalidNumber);
        return std::nullopt;
    }
    const std::int32_t total = saturate(std::int64_t{exponent} - places);
    const int c = peek();
    if (c == 'e' || c == 'E') {
        return read_exponent(positive, significand, total);
    }
    return finish_double(positive, significand, total);
}

std::optional<double> JsonPullReader::read_exponent(bool positive, std::uint64_t significand,
                                                    std::int32_t exponent) {
    eat();  // "e" or "E"
    bool positive_exponent = true;
    if (const int sign = peek(); sign == '+' || sign == '-') {
        eat();
        positive_exponent = sign == '+';
    }
    const int first = next();
    if (first < 0) {
        fail(kEofInValue);
        return std::nullopt;
    }
    if (!is_digit(first)) {
        fail(kInvalidNumber);
        return std::nullopt;
    }
    std::int32_t value = first - '0';
    for (;;) {
        const int c = peek();
        if (!is_digit(c)) {
            break;
        }
        eat();
        const std::int32_t digit = c - '0';
        if (overflows(value, digit, std::numeric_limits<std::int32_t>::max())) {
            // An exponent beyond 32 bits: infinite growth fails, shrinking gives zero.
            if (significand != 0 && positive_exponent) {
                fail("number out of range");
                return std::nullopt;
            }
            while (is_digit(peek())) {
                eat();
            }
            return positive ? 0.0 : -0.0;
        }
        value = value * 10 + digit;
    }
    const std::int32_t total = positive_exponent ? saturate(std::int64_t{exponent} + value)
                                                 : saturate(std::int64_t{exponent} - value);
    return finish_double(positive, significand, total);
}

std::optional<double> JsonPullReader::finish_double(bool positive, std::uint64_t significand,
                                                    std::int32_t exponent) {
    auto value = double_from_parts(significand, exponent, positive);
    if (!value) {
        fail("number out of range");
    }
    return value;
}

}  // namespace vellomark::package
