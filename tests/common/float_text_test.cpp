/*
 * Checks that float_text writes a double as the shortest digits that read back to the same value.
 * The text is always positional, never with an exponent, and always has at least one digit after
 * the point. It keeps the sign of negative zero and writes infinity as inf.
 */
#include "common/float_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace vellomark {
namespace {

// Builds the long runs of zeros needed by cases such as 1e300 and the smallest subnormal.
std::string zeros(std::size_t n) { return std::string(n, '0'); }

TEST(FloatText, WritesShortestDigitsWithoutExponent) {
    const struct {
        double value;
        std::string text;
    } cases[] = {
        {1.0, "1.0"},
        {1.5, "1.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {-1.2, "-1.2"},
        {123.456, "123.456"},
        {1e-7, "0.0000001"},
        {-2.5e-3, "-0.0025"},
        {0.001234, "0.001234"},
        {1e20, "100000000000000000000.0"},
        {1234567890123456.0, "1234567890123456.0"},
        // Past 2^53 the shortest digits that read back are padded with zeros, not the exact
        // binary value: 2^64 is 18446744073709551616.
        {18446744073709551616.0, "18446744073709552000.0"},
        {-9223372036854775808.0, "-9223372036854776000.0"},
        {1e300, "1" + zeros(300) + ".0"},
        {std::numeric_limits<double>::max(), "17976931348623157" + zeros(292) + ".0"},
        {5e-324, "0." + zeros(323) + "5"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(float_text(c.value), c.text) << c.text;
    }
}

}  // namespace
}  // namespace vellomark
