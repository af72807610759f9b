/*
 * Checks that describe_string wraps text as string "…", escaping quotes, backslashes and the C0,
 * DEL and C1 control characters. Other UTF-8, such as the no-break space U+00A0 and é, passes
 * through unchanged.
 */
#include "common/describe_string.h"

#include <gtest/gtest.h>

#include <string>

namespace vellomark {
namespace {

TEST(DescribeString, EscapesQuotesBackslashesAndBothRangesOfControlCharacters) {
    using namespace std::string_literals;
    const struct {
        std::string text;
        std::string description;
    } cases[] = {
        {"1.2.3", R"(string "1.2.3")"},
        {"", R"(string "")"},
        {"a\"b\\c", R"(string "a\"b\\c")"},
        {"\0\t\n\r"s, R"(string "\0\t\n\r")"},
        {"\x01\x1b\x7f", R"(string "\u{1}\u{1b}\u{7f}")"},
        {"\xC2\x85\xC2\x9F\xC2\xA0\xC3\xA9'", "string \"\\u{85}\\u{9f}\xC2\xA0\xC3\xA9'\""},
    };
    // The input is streamed on failure so that the failing case can be told apart.
    for (const auto& c : cases) {
        EXPECT_EQ(describe_string(c.text), c.description) << c.text;
    }
}

}  // namespace
}  // namespace vellomark
