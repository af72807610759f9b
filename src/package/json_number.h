/// @brief Numbers of the package-information reader: their kinds, how a double is formed, how
/// messages name them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vellomark::package {

/// A number as read: a non-negative integer, a negative integer, or anything else as a double.
using JsonNumber = std::variant<std::uint64_t, std::int64_t, double>;

/// `significand` times ten to `exponent`, by one multiplication or division with a stored power
/// of ten (repeated by 1e308 for tiny values); none when the result is beyond the range of a
/// double.
[[nodiscard]] std::optional<double> double_from_parts(std::uint64_t significand,
                                                      std::int32_t exponent, bool positive);

/// Shortest digits that read back to the same double, laid out as "1.0", "12.34", "0.001234",
/// "1e300" or "1.8446744073709552e19".
[[nodiscard]] std::string shortest_double_text(double value);

/// "integer `-5`" or "floating point `1.5`".
[[nodiscard]] std::string describe_number(const JsonNumber& number);

}  // namespace vellomark::package
