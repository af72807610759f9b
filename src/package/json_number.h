/// @brief Numbers of the package-information reader: their kinds, their values read exactly from
/// their digits, how messages name them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vellomark::package {

/// A number as read: a non-negative integer, a negative integer, or anything else as a double.
using JsonNumber = std::variant<std::uint64_t, std::int64_t, double>;

/// The digits of one number as they stream in, and the double nearest to the value they spell.
///
/// Only the first kKeptDigits significant digits are kept, so a number of any length reads in a
/// fixed buffer. That is more than rounding needs (no halfway point between two doubles has more
/// than 767 significant digits): of the later digits only whether one is not zero counts, and it
/// stands as one more digit 1 after the kept ones.
class NumberDigits {
  public:
    static constexpr std::size_t kKeptDigits = 800;

    /// Digits 0 to 9 before the decimal point, then after it.
    void add_integer_digit(int digit);
    void add_fraction_digit(int digit);
    /// Multiplies by ten to `exponent`, the number's exponent part.
    void scale(std::int64_t exponent) { exponent_ += exponent; }

    /// Whether any digit other than 0 has been added.
    [[nodiscard]] bool nonzero() const { return count_ > 0; }
    /// The whole number spelt by integer digits alone, when it fits in 64 bits.
    [[nodiscard]] std::optional<std::uint64_t> to_u64() const;
    /// The value rounded to the nearest double (ties to even), negated unless `positive`. A value
    /// too small for the smallest double gives zero of that sign; none when it is beyond the
    /// largest double.
    [[nodiscard]] std::optional<double> to_double(bool positive) const;

  private:
    // The value is digits_[0, count_) as a whole number, times ten to exponent_; the first digit
    // kept is not 0.
    std::array<char, kKeptDigits> digits_{};
    std::size_t count_ = 0;
    std::int64_t exponent_ = 0;
    bool dropped_nonzero_ = false;
};

/// "integer `-5`" or "floating point `1.5`" (float_text's form: all digits, no exponent).
[[nodiscard]] std::string describe_number(const JsonNumber& number);

}  // namespace vellomark::package
