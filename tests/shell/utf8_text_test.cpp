#include "shell/utf8_text.h"

#include <gtest/gtest.h>

namespace vellomark::shell {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpartOnce) {
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        std::string_view bytes;
        std::string replaced;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBD", "caf\xC3\xA9 \xF0\x9F\x98\x80 " + r},
        {"\xFF", r},
        {"a\xC3", "a" + r},           // cut short at the end
        {"\xE2\x82", r},              // one subpart, one replacement
        {"\xE2\x82x", r + "x"},       // the offending byte starts anew
        {"\xC0\xAF", r + r},          // overlong
        {"\xED\xA0\x80", r + r + r},  // a surrogate
        {"\xF0\x80\x80", r + r + r},
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\xF0\x9F\x98", r},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_lossy(c.bytes), c.replaced) << c.bytes;
    }
    EXPECT_EQ(decode_utf8_lossy("a\xC3\xA9\xF0\x9F\x98\x80\xFF"),
              (std::u32string{U'a', U'\u00E9', U'\U0001F600', kReplacementCharacter}));
    EXPECT_EQ(encode_utf8(U"a\u00E9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace vellomark::shell
