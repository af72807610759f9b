/*
 * Checks the UTF-8 helpers against one table of cases. utf8_lossy, and decode followed by encode,
 * must both keep well-formed text and put one U+FFFD for each maximal ill-formed part.
 * is_valid_utf8 and the byte-at-a-time Utf8Check must call the text valid exactly when it comes
 * back unchanged. The single code point decoder and the encoder are then checked on their own.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace vellomark {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

struct Case {
    std::string_view name;
    std::string_view in;
    std::string out;
};

// A lead byte whose next byte it cannot take makes each byte its own part, so overlong and
// surrogate forms give one U+FFFD per byte. A valid prefix that is cut short, as \xE2\x82 before
// z, is one part.
const Case kCases[] = {
    {"ascii", "Vellomark-MT5-EA_v1.ex5", "Vellomark-MT5-EA_v1.ex5"},
    {"empty", "", ""},
    {"embedded NUL", std::string_view("a\0b", 3), std::string("a\0b", 3)},
    {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
     "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    {"edges of the ranges", "\xC2\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF",
     "\xC2\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF"},
    {"a U+FFFD of its own", "x\xEF\xBF\xBD", "x" + R},
    {"latin-1 byte", "caf\xE9", "caf" + R},
    {"lone FF", "\xFF", R},
    {"stray continuation", "a\x80z", "a" + R + "z"},
    {"overlong two-byte", "\xC0\xAF", R + R},
    {"overlong three-byte", "\xE0\x80\xAF", R + R + R},
    {"overlong four-byte", "\xF0\x80\x80", R + R + R},
    {"surrogate", "\xED\xA0\x80", R + R + R},
    {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
    {"F5 lead", "\xF5\x80", R + R},
    {"cut two-byte at the end", "a\xC3", "a" + R},
    {"cut three-byte is one part", "\xE2\x82z", R + "z"},
    {"cut four-byte at the end", "x\xF0\x9F\x98", "x" + R},
    {"lead followed by a lead", "\xC3\xC3\xA9", R + "\xC3\xA9"},
};

TEST(Utf8Lossy, KeepsWellFormedTextAndReplacesEachMaximalIllFormedPart) {
    for (const Case& c : kCases) {
        EXPECT_EQ(utf8_lossy(c.in), c.out) << c.name;
        EXPECT_EQ(encode_utf8(decode_utf8_lossy(c.in)), c.out) << c.name;
    }
}

// The streaming check, the whole-text check and the decoder agree on every case.
TEST(Utf8Check, AgreesWithTheDecoder) {
    for (const Case& c : kCases) {
        // A case is valid exactly when lossy conversion leaves it unchanged.
        EXPECT_EQ(is_valid_utf8(c.in), c.in == std::string_view(c.out)) << c.name;
        Utf8Check check;
        for (const char b : c.in) {
            // Bytes are fed as unsigned char so that those above 0x7F are not sign-extended.
            check.feed(static_cast<unsigned char>(b));
        }
        EXPECT_EQ(check.valid(), is_valid_utf8(c.in)) << c.name;
    }
}

TEST(Utf8, DecodesAndEncodesCodePoints) {
    EXPECT_EQ(decode_utf8_lossy("a\xC3\xA9\xF0\x9F\x98\x80\xFF"),
              (std::u32string{U'a', U'\u00E9', U'\U0001F600', kReplacementCharacter}));
    EXPECT_EQ(encode_utf8(U"a\u00E9\u20AC\U0001F600\U0010FFFF"),
              "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
    const Utf8Char euro = decode_utf8_at("x\xE2\x82\xAC", 1);
    EXPECT_EQ(euro.code_point, U'\u20AC');
    EXPECT_EQ(euro.length, 3U);
    EXPECT_TRUE(euro.valid);
}

}  // namespace
}  // namespace vellomark
