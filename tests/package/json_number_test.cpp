#include "package/json_number.h"

#include <gtest/gtest.h>

#include <limits>

namespace vellomark::package {
namespace {

TEST(ShortestDoubleText, LaysOutDigitsByMagnitude) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.0, "1.0"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {1.5, "1.5"},
        {-1.2, "-1.2"},
        {123.456, "123.456"},
        {1e15, "1000000000000000.0"},
        {1234567890123456.0, "1234567890123456.0"},
        {1e16, "1e16"},
        {12345678901234567.0, "1.2345678901234568e16"},
        {18446744073709551616.0, "1.8446744073709552e19"},
        {1e300, "1e300"},
        {0.001234, "0.001234"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shortest_double_text(c.value), c.text) << c.text;
    }
}

TEST(DoubleFromParts, ScalesByOnePowerOfTen) {
    EXPECT_EQ(double_from_parts(15, -1, true), 1.5);
    EXPECT_EQ(double_from_parts(15, -1, false), -1.5);
    EXPECT_EQ(double_from_parts(1, 308, true), 1e308);
    EXPECT_EQ(double_from_parts(0, 100000, true), 0.0);
    EXPECT_EQ(double_from_parts(1, -400, true), 0.0);
    EXPECT_EQ(double_from_parts(5, -324, true), 5e-324);
    EXPECT_EQ(double_from_parts(1, 309, true), std::nullopt);
    EXPECT_EQ(double_from_parts(18, 307, true), std::nullopt);
    EXPECT_EQ(double_from_parts(1, std::numeric_limits<std::int32_t>::min(), true), 0.0);
}

TEST(DescribeNumber, NamesIntegersAndOtherNumbers) {
    EXPECT_EQ(describe_number(JsonNumber{std::uint64_t{5}}), "integer `5`");
    EXPECT_EQ(describe_number(JsonNumber{std::int64_t{-5}}), "integer `-5`");
    EXPECT_EQ(describe_number(JsonNumber{1.0}), "floating point `1.0`");
}

}  // namespace
}  // namespace vellomark::package
