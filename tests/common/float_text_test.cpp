#include "common/float_text.h"

#include <gtest/gtest.h>

namespace vellomark {
namespace {

TEST(FloatText, WritesShortestDigitsWithoutExponent) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.0, "1.0"},          {1.5, "1.5"},     {-0.0, "-0.0"},
        {0.1, "0.1"},          {1e-7, "0.0000001"}, {1e20, "100000000000000000000.0"},
        {-2.5e-3, "-0.0025"},  {18446744073709551616.0, "18446744073709551616.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(float_text(c.value), c.text) << c.text;
    }
}

}  // namespace
}  // namespace vellomark
