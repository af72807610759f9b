/*
 * Checks that utf8_lossy copies well-formed UTF-8 byte for byte and puts one replacement character
 * in place of each maximal ill-formed part. The cases run through a single loop, each named so a
 * failure points at its row.
 */
#include "platform/utf8_lossy.h"

#include <gtest/gtest.h>

namespace vellomark::platform {
namespace {

// The three-byte UTF-8 form of the replacement character, from which the expected outputs are
// built.
const std::string R = "\xEF\xBF\xBD";  // U+FFFD

struct Case {
    std::string_view name;
    std::string_view in;
    std::string out;
};

TEST(Utf8Lossy, KeepsWellFormedTextAndReplacesEachMaximalIllFormedPart) {
    // A byte that can neither start nor continue a valid sequence is its own part, so overlong and
    // surrogate forms give one replacement per byte. A valid but cut-off prefix, such as E2 82
    // before "z", gives only one.
    const Case cases[] = {
        {"ascii", "Vellomark-MT5-EA_v1.ex5", "Vellomark-MT5-EA_v1.ex5"},
        {"empty", "", ""},
        {"embedded NUL", std::string_view("a\0b", 3), std::string("a\0b", 3)},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"edges of the ranges", "\xC2\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF",
         "\xC2\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF"},
        {"latin-1 byte", "caf\xE9", "caf" + R},
        {"stray continuation", "a\x80z", "a" + R + "z"},
        {"overlong two-byte", "\xC0\xAF", R + R},
        {"overlong three-byte", "\xE0\x80\xAF", R + R + R},
        {"surrogate", "\xED\xA0\x80", R + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"F5 lead", "\xF5\x80", R + R},
        {"cut three-byte is one part", "\xE2\x82z", R + "z"},
        {"cut four-byte at the end", "x\xF0\x9F\x98", "x" + R},
        {"lead followed by a lead", "\xC3\xC3\xA9", R + "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        // The case name goes into the failure message, since the inputs alone are hard to tell
        // apart.
        EXPECT_EQ(utf8_lossy(c.in), c.out) << c.name;
    }
}

}  // namespace
}  // namespace vellomark::platform
