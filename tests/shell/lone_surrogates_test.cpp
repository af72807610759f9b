// JSON text as a page's JSON.stringify writes it, made readable by a strict parser.
#include "shell/lone_surrogates.h"

#include <gtest/gtest.h>

namespace vellomark::shell {
namespace {

TEST(LoneSurrogates, OnlyUnpairedHalvesInsideStringsBecomeTheReplacementCharacter) {
    struct Case {
        const char* json;
        const char* repaired;
    };
    const Case cases[] = {
        {R"({"terminalPath":"\ud800"})", R"({"terminalPath":"\ufffd"})"},
        {R"({"a":"x\udfffy"})", R"({"a":"x\ufffdy"})"},
        {R"(["\ud83d\ude00"])", R"(["\ud83d\ude00"])"},  // a pair stays
        {R"(["\uD83D\uDE00"])", R"(["\uD83D\uDE00"])"},  // in either case
        {R"(["\ude00\ud83d"])", R"(["\ufffd\ufffd"])"},  // halves in the wrong order
        {R"(["\ud83d\ud83d\ude00"])", R"(["\ufffd\ud83d\ude00"])"},
        {R"(["\ud800"])", R"(["\ufffd"])"},
        {R"(["\\ud800"])", R"(["\\ud800"])"},  // an escaped backslash, then text
        {R"(["\"\ud800"])", R"(["\"\ufffd"])"},
        {R"({"k":"\u0041\u00e9"})", R"({"k":"\u0041\u00e9"})"},
        {R"({"k":"\ud8"})", R"({"k":"\ud8"})"},  // not an escape: left to the parser
        {"{}", "{}"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replace_lone_surrogate_escapes(c.json), c.repaired) << c.json;
    }
}

TEST(LoneSurrogates, EscapeCutOffAtTheEndIsCopiedAsItIs) {
    const std::string cut = R"(["\ud800\u)";
    EXPECT_EQ(replace_lone_surrogate_escapes(cut), R"(["\ufffd\u)");
    EXPECT_EQ(replace_lone_surrogate_escapes(R"(["\)"), R"(["\)");
}

}  // namespace
}  // namespace vellomark::shell
