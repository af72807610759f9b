#include "package/json_number.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <variant>

#include "package/json_pull_reader.h"
#include "common/support/text_source.h"

namespace vellomark::package {
namespace {

using vellomark::testing::TextSource;

// The number `text` as the reader reads it, or the reader's message.
std::variant<JsonNumber, std::string> read(const std::string& text) {
    TextSource source(text);
    JsonPullReader reader(source);
    (void)reader.peek();
    if (auto number = reader.read_number()) {
        return *number;
    }
    return reader.error()->text;
}

const std::string k1000Zeros(1000, '0');

TEST(ReadNumber, GivesExactIntegersAndTheNearestDouble) {
    const struct {
        std::string text;
        JsonNumber number;
    } cases[] = {
        {"0", std::uint64_t{0}},
        {"18446744073709551615", std::uint64_t{18446744073709551615ULL}},
        {"-5", std::int64_t{-5}},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"-0", -0.0},
        {"-9223372036854775809", -9223372036854775808.0},
        {"18446744073709551616", 18446744073709551616.0},
        {"1.5", 1.5},
        {"-0.0", -0.0},
        {"0.1", 0.1},
        {"1E2", 100.0},
        {"25e-1", 2.5},
        {"1e+22", 1e22},
        {"1.7976931348623158e308", std::numeric_limits<double>::max()},
        // Where one multiplication or division by a power of ten rounds twice.
        {"9007199254740993.0", 9007199254740992.0},
        {"2.2250738585072011e-308", 2.225073858507201e-308},
        // Exactly halfway between 1 and the next double: ties go to the even one...
        {"1.00000000000000011102230246251565404236316680908203125", 1.0},
        // ...but a digit far past the kept ones tips it over.
        {"1.00000000000000011102230246251565404236316680908203125" + k1000Zeros + "1",
         1.0000000000000002},
        // Digits dropped from a long integer still count in its magnitude.
        {"1" + k1000Zeros + ".5e-1000", 1.0},
        {"0." + k1000Zeros + "15e1001", 1.5},
        // Below the smallest double: the nearest is the smallest or zero.
        {"2.4703282292062328e-324", 5e-324},
        {"2.4703282292062327e-324", 0.0},
        {"-1e-400", -0.0},
        {"1e-99999999999", 0.0},
        {"0e99999999999", 0.0},
    };
    for (const auto& c : cases) {
        const auto result = read(c.text);
        ASSERT_TRUE(std::holds_alternative<JsonNumber>(result))
            << c.text.substr(0, 60) << " -> " << std::get<std::string>(result);
        const auto& number = std::get<JsonNumber>(result);
        EXPECT_EQ(number, c.number) << c.text.substr(0, 60);
        if (const auto* value = std::get_if<double>(&number)) {
            EXPECT_EQ(std::signbit(*value), std::signbit(std::get<double>(c.number)))
                << c.text.substr(0, 60);
        }
    }
}

TEST(ReadNumber, BeyondTheLargestDoubleIsOutOfRange) {
    const std::string cases[] = {
        "1.7976931348623159e308", "1e309",         "-1e309",
        "1" + k1000Zeros,         "1e99999999999", "0.1e99999999999",
    };
    for (const auto& text : cases) {
        const auto result = read(text);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << text.substr(0, 60);
        EXPECT_TRUE(std::get<std::string>(result).starts_with("number out of range"))
            << std::get<std::string>(result);
    }
}

TEST(DescribeNumber, NamesIntegersAndOtherNumbersWithAllTheirDigits) {
    EXPECT_EQ(describe_number(JsonNumber{std::uint64_t{5}}), "integer `5`");
    EXPECT_EQ(describe_number(JsonNumber{std::int64_t{-5}}), "integer `-5`");
    EXPECT_EQ(describe_number(JsonNumber{1.0}), "floating point `1.0`");
    EXPECT_EQ(describe_number(JsonNumber{-1.5e-7}), "floating point `-0.00000015`");
    EXPECT_EQ(describe_number(JsonNumber{1e20}), "floating point `100000000000000000000.0`");
}

}  // namespace
}  // namespace vellomark::package
