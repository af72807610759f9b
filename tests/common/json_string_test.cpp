/*
 * Checks the JSON string writers. append_json_string appends a quoted literal to existing text and
 * json_string returns one; both escape only quotes, backslashes and control characters below 0x20.
 * append_json_escaped writes the unquoted body, with an optional mode for script text. Bytes that
 * are not UTF-8 become U+FFFD, and the output must match nlohmann::json's replacing writer byte
 * for byte.
 */
#include "common/json_string.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace vellomark {
namespace {

using namespace std::string_literals;

TEST(JsonString, EscapesQuotesBackslashesAndControlCharactersOnly) {
    const std::pair<std::string, std::string_view> cases[] = {
        {"plain", R"("plain")"},
        {"C:\\Users\\me", R"("C:\\Users\\me")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {"\x01\x1f\0"s, R"("\u0001\u001f\u0000")"},
        {"/ \x7F \xD0\x9C \xF0\x9F\x98\x80", "\"/ \x7F \xD0\x9C \xF0\x9F\x98\x80\""},
        {"</script>", R"("</script>")"},
        {"a\"b\\c\n\x01 \xC3\xA9", "\"a\\\"b\\\\c\\n\\u0001 \xC3\xA9\""},
        {"", R"("")"},
    };
    for (const auto& [text, json] : cases) {
        // Starting from "x" shows that the writer appends to the string rather than overwriting
        // it.
        std::string out = "x";
        append_json_string(out, text);
        EXPECT_EQ(out, std::string("x").append(json)) << text;
        EXPECT_EQ(json_string(text), json) << text;
    }
}

TEST(JsonString, ReplacesBytesThatAreNotUtf8SoTheTextStaysJson) {
    const std::string r = "\xEF\xBF\xBD";
    EXPECT_EQ(json_string("caf\xE9"), "\"caf" + r + "\"");
    // A lead byte and one continuation, cut short by a newline, become a single U+FFFD, and the
    // newline is still escaped.
    EXPECT_EQ(json_string("\xE2\x82\n"), "\"" + r + "\\n\"");
    // An encoded surrogate gives three replacements, one per byte, not one for the whole sequence.
    EXPECT_EQ(json_string("\xED\xA0\x80"), "\"" + r + r + r + "\"");
    EXPECT_EQ(json_string("\xF0\x9F\x98"), "\"" + r + "\"");
}

TEST(JsonString, ForScriptsAlsoEscapesWhatCouldEndALiteralOrAScriptElement) {
    std::string plain;
    std::string script;
    const std::string_view text = "'<>\x7F\xE2\x80\xA8\xE2\x80\xA9\"\n\xFF";
    append_json_escaped(plain, text);
    append_json_escaped(script, text, {.for_script = true});
    EXPECT_EQ(plain, "'<>\x7F\xE2\x80\xA8\xE2\x80\xA9\\\"\\n\xEF\xBF\xBD");
    EXPECT_EQ(script, R"(\u0027\u003c\u003e\u007f\u2028\u2029\"\n)"
                      "\xEF\xBF\xBD");
}

// The rule of nlohmann's writer (replacing bad UTF-8), which the page's answers used before.
TEST(JsonString, WritesWhatNlohmannWrites) {
    // All 128 ASCII bytes, so that every control character's escape is compared with nlohmann's.
    std::string every_ascii_byte;
    for (int b = 0; b < 0x80; ++b) {
        every_ascii_byte.push_back(static_cast<char>(b));
    }
    const std::string cases[] = {
        every_ascii_byte,
        "\xC2\x80\xC2\x9F \xE2\x80\xA8 \xEF\xBF\xBF \xF4\x8F\xBF\xBF",
        "\xC3\xC3\xA9 \x80z \xC0\xAF \xF5\x80 \xF4\x90\x80\x80 x\xE2\x82",
    };
    for (const auto& text : cases) {
        EXPECT_EQ(json_string(text), nlohmann::json(text).dump(
                                         -1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
}

}  // namespace
}  // namespace vellomark
