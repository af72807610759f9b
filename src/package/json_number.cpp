#include "package/json_number.h"

#include <algorithm>
#include <charconv>

#include "common/float_text.h"

namespace vellomark::package {

void NumberDigits::add_integer_digit(int digit) {
    if (count_ == 0 && digit == 0) {
        return;
    }
    if (count_ < kKeptDigits) {
        digits_[count_++] = static_cast<char>('0' + digit);
    } else {
        dropped_nonzero_ = dropped_nonzero_ || digit != 0;
        ++exponent_;
    }
}

void NumberDigits::add_fraction_digit(int digit) {
    if (count_ == 0 && digit == 0) {
        --exponent_;
        return;
    }
    if (count_ < kKeptDigits) {
        digits_[count_++] = static_cast<char>('0' + digit);
        --exponent_;
    } else {
        dropped_nonzero_ = dropped_nonzero_ || digit != 0;
    }
}

std::optional<std::uint64_t> NumberDigits::to_u64() const {
    if (count_ == 0) {
        return 0;
    }
    std::uint64_t value = 0;
    if (exponent_ != 0 ||
        std::from_chars(digits_.data(), digits_.data() + count_, value).ec != std::errc{}) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> NumberDigits::to_double(bool positive) const {
    const double zero = positive ? 0.0 : -0.0;
    if (count_ == 0) {
        return zero;
    }
    // The first digit stands for ten to `lead`. Doubles reach from about 1e-324 to 1e308; far
    // outside, the answer needs no parsing, and inside, the exponent written below stays small.
    const std::int64_t lead = exponent_ + static_cast<std::int64_t>(count_) - 1;
    if (lead > 400) {
        return std::nullopt;
    }
    if (lead < -400) {
        return zero;
    }
    // The kept digits, the stand-in for the dropped ones, "e" and the exponent.
    std::array<char, kKeptDigits + 32> text{};
    char* end = std::copy_n(digits_.data(), count_, text.data());
    std::int64_t exponent = exponent_;
    if (dropped_nonzero_) {
        *end++ = '1';
        --exponent;
    }
    *end++ = 'e';
    end = std::to_chars(end, text.data() + text.size(), exponent).ptr;
    double value = 0;
    // libstdc++ answers result_out_of_range both above the largest double and below the smallest.
    if (std::from_chars(text.data(), end, value).ec != std::errc{}) {
        return lead >= 0 ? std::nullopt : std::optional<double>{zero};
    }
    return positive ? value : -value;
}

std::string describe_number(const JsonNumber& number) {
    if (const auto* whole = std::get_if<std::uint64_t>(&number)) {
        return "integer `" + std::to_string(*whole) + "`";
    }
    if (const auto* negative = std::get_if<std::int64_t>(&number)) {
        return "integer `" + std::to_string(*negative) + "`";
    }
    return "floating point `" + float_text(std::get<double>(number)) + "`";
}

}  // namespace vellomark::package
