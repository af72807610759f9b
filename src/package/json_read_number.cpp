// Numbers of JsonPullReader: integers kept exact in 64 bits, everything else as the nearest double.
#include <limits>

#include "package/json_pull_reader.h"

namespace vellomark::package {
namespace {

constexpr std::string_view kEofInValue = "EOF while parsing a value";
constexpr std::string_view kInvalidNumber = "invalid number";

// Whether `value * 10 + digit` goes past `max`.
template <typename T>
bool overflows(T value, T digit, T max) {
    // True when value * 10 + digit would pass max, tested without computing it. With the int32
    // limit 2147483647, max / 10 is 214748364 and max % 10 is 7, so value 214748364 overflows only
    // with a digit above 7, and any larger value overflows with every digit.
    return value >= max / 10 && (value > max / 10 || digit > max % 10);
}

}  // namespace

std::optional<JsonNumber> JsonPullReader::read_number() {
    bool positive = true;
    // Only a minus sign is taken here; a leading "+" reaches read_integer and fails as an invalid
    // number.
    if (peek() == '-') {
        eat();
        positive = false;
    }
    return read_integer(positive);
}

std::optional<JsonNumber> JsonPullReader::read_integer(bool positive) {
    const int c = next();
    // A negative byte means the body ended or the stream failed; in the second case the stream's
    // failure is already recorded, and fail leaves it in place.
    if (c < 0) {
        fail(kEofInValue);
        return std::nullopt;
    }
    NumberDigits digits;
    if (c == '0') {
        // One leading zero only.
        if (is_digit(peek())) {
            fail(kInvalidNumber);
            return std::nullopt;
        }
        return read_after_integer(positive, digits);
    }
    if (!is_digit(c)) {
        fail(kInvalidNumber);
        return std::nullopt;
    }
    digits.add_integer_digit(c - '0');
    for (int d = peek(); is_digit(d); d = peek()) {
        digits.add_integer_digit(d - '0');
        eat();
    }
    return read_after_integer(positive, digits);
}

std::optional<JsonNumber> JsonPullReader::read_after_integer(bool positive, NumberDigits& digits) {
    const int c = peek();
    if (c == '.') {
        return read_fraction(positive, digits);
    }
    if (c == 'e' || c == 'E') {
        return read_exponent(positive, digits);
    }
    const auto whole = digits.to_u64();
    if (whole && positive) {
        return *whole;
    }
    // Negative integers beyond 64 bits, and minus zero, are doubles.
    if (whole && *whole != 0 &&
        *whole - 1 <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return -static_cast<std::int64_t>(*whole - 1) - 1;
    }
    return finish_double(positive, digits);
}

std::optional<double> JsonPullReader::read_fraction(bool positive, NumberDigits& digits) {
    eat();  // "."
    bool saw_digit = false;
    for (int d = peek(); is_digit(d); d = peek()) {
        saw_digit = true;
        digits.add_fraction_digit(d - '0');
        eat();
    }
    if (!saw_digit) {
        // At least one digit must follow the point: "1." at the end of the body is reported as
        // EOF, and "1.x" as an invalid number.
        fail(peek() == kEnd ? kEofInValue : kInvalidNumber);
        return std::nullopt;
    }
    const int c = peek();
    if (c == 'e' || c == 'E') {
        return read_exponent(positive, digits);
    }
    return finish_double(positive, digits);
}

std::optional<double> JsonPullReader::read_exponent(bool positive, NumberDigits& digits) {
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
            if (digits.nonzero() && positive_exponent) {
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
    digits.scale(positive_exponent ? value : -std::int64_t{value});
    return finish_double(positive, digits);
}

std::optional<double> JsonPullReader::finish_double(bool positive, const NumberDigits& digits) {
    // When to_double gives none, "number out of range" is recorded and the none passes on to the
    // caller.
    auto value = digits.to_double(positive);
    if (!value) {
        fail("number out of range");
    }
    return value;
}

}  // namespace vellomark::package
