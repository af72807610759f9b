/// @brief How a floating-point number from JSON is named in messages: shortest digits, never an exponent.
#pragma once

#include <string>

namespace vellomark {

/// "1.0", "1.5", "100000000000000000000.0", "0.0001": the shortest digits that read back to the same
/// double, written out in full, with ".0" added to a whole number.
[[nodiscard]] std::string float_text(double value);

}  // namespace vellomark
