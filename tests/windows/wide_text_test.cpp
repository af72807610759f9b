// UTF-8 paths to the system's UTF-16 and UTF-16 names back to UTF-8.
#include "platform/windows/wide_text.h"

#include <gtest/gtest.h>

namespace vellomark::platform::windows {
namespace {

struct Case {
    std::wstring utf16;
    std::string utf8;
};

TEST(FromWide, EncodesEveryScalarValueAndReplacesUnpairedSurrogates) {
    const Case cases[] = {
        {L"", ""},
        {L"Terminal", "Terminal"},
        {L"caf\u00E9 \u20AC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {L"\u007F\u0080\u07FF\u0800\uFFFF", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {std::wstring{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},  // a pair: U+1F600
        {std::wstring{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},  // U+10FFFF
        {std::wstring{L'a', 0xD800, L'b'},
         "a\xEF\xBF\xBD"
         "b"},
        {std::wstring{L'a', 0xDC00, L'b'},
         "a\xEF\xBF\xBD"
         "b"},
        {std::wstring{L'a', 0xD800}, "a\xEF\xBF\xBD"},               // high at the end
        {std::wstring{0xDC00, 0xD800}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // reversed pair
        {std::wstring{0xD800, 0xD800, 0xDC00}, "\xEF\xBF\xBD\xF0\x90\x80\x80"},
        {std::wstring{L'x', L'\0', L'y'}, std::string("x\0y", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(from_wide(c.utf16), c.utf8) << testing::PrintToString(c.utf8);
    }
}

TEST(ToWide, RoundTripsUtf8AndRefusesNul) {
    for (const std::string text : {"", "C:\\Users\\x", "caf\xC3\xA9", "\xF0\x9F\x98\x80"}) {
        const auto converted = to_wide(text);
        ASSERT_TRUE(converted) << text;
        EXPECT_EQ(from_wide(*converted), text);
    }
    EXPECT_EQ(to_wide("\xF0\x9F\x98\x80"), (std::wstring{0xD83D, 0xDE00}));
    EXPECT_EQ(to_wide(std::string("a\0b", 3)), std::nullopt);
    // Bytes that are no UTF-8 cannot name a file the system knows; they become U+FFFD.
    EXPECT_EQ(to_wide("a\xFF"
                      "b"),
              (std::wstring{L'a', 0xFFFD, L'b'}));
}

// Native paths keep an unpaired surrogate in its 3-byte form, so a listed name reaches the
// system again as it was; a paired one is UTF-8 as usual.
TEST(Wtf8, KeepsEveryUtf16NameWithoutLoss) {
    const Case cases[] = {
        {L"Terminal", "Terminal"},
        {std::wstring{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {std::wstring{L'a', 0xD800, L'b'},
         "a\xED\xA0\x80"
         "b"},
        {std::wstring{0xDFFF}, "\xED\xBF\xBF"},
        {std::wstring{0xDC00, 0xD800}, "\xED\xB0\x80\xED\xA0\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_wtf8(c.utf16), c.utf8) << testing::PrintToString(c.utf8);
        EXPECT_EQ(to_wide(c.utf8), c.utf16) << testing::PrintToString(c.utf8);
    }
    // A cut surrogate form is no unit: its bytes become U+FFFD.
    EXPECT_EQ(to_wide("\xED\xA0"), (std::wstring{0xFFFD, 0xFFFD}));
}

}  // namespace
}  // namespace vellomark::platform::windows
