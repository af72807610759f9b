/*
 * Tests reading and writing of VersionInfo records as JSON through deserialize_version_info and
 * serialize_version_info. Each body goes through a TextSource that hands it over in reads of a
 * chosen size, and most tests repeat every case with whole bodies, three-byte reads and one-byte
 * reads, so results must not depend on where a read splits a token. A body may be an object keyed
 * by field name or a four-element array in field order, and every failure carries a message ending
 * in a line and column. Serialized records are read back so the two functions are checked against
 * each other.
 */
#include "package/version_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/support/text_source.h"

namespace vellomark::package {
namespace {

using ChunkedSource = vellomark::testing::TextSource;

// The source returns at most `chunk` bytes per read, which lets the caller choose how finely the
// reader's input is split; the body is copied into a std::string, so the view need not outlive the
// call.
std::expected<VersionInfo, StreamError> read_body(std::string_view body, std::size_t chunk) {
    ChunkedSource source{std::string(body), chunk};
    return deserialize_version_info(source);
}

// The message of a failed read, or "ok" when it succeeded.
std::string message_of(std::string_view body, std::size_t chunk) {
    // Only the error text is kept, so callers that use this cannot see the timed_out flag.
    const auto result = read_body(body, chunk);
    return result ? "ok" : result.error().text;
}

// Whole bodies, small chunks and one byte per read must all give the same answer.
constexpr std::size_t kChunkSizes[] = {1 << 16, 3, 1};

// One unknown key holding `depth` nested empty arrays gives depth + 1 levels with the record
// itself. nested(126) is 127 levels, the most allowed; nested(127) fails at its last `[`, byte 5 +
// 127 = 132.
std::string nested(std::size_t depth) {
    return "{\"x\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// Expected records list fields in the order fileName, fileSize, version, downloadUrl. Key matching
// is exact and case-sensitive, so "Version" and "fileNameX" are skipped, and a null, by key or by
// position, leaves the field empty.
TEST(DeserializeVersionInfo, ReadsRecords) {
    const struct {
        std::string body;
        VersionInfo expected;
    } cases[] = {
        {"{}", {}},
        {R"({"fileName":"Vellomark-MT5-EA.zip","fileSize":1234,"version":"1.2.0",)"
         R"("downloadUrl":"https://portal.example/p.zip"})",
         {"Vellomark-MT5-EA.zip", 1234, "1.2.0", "https://portal.example/p.zip"}},
        // Another order, unknown keys with nested values, a key in another case.
        {R"({"downloadUrl":"u","extra":{"a":[1,2.5,-3e2,true,false,null,{"b":{}}],"c":"\ud800"},)"
         R"("version":"1.2","Version":"9","fileSize":null})",
         {std::nullopt, std::nullopt, "1.2", "u"}},
        {R"({"Version":"9"})", {}},
        {R"(["a.zip",5,"1.2","http://h/a.zip"])", {"a.zip", 5, "1.2", "http://h/a.zip"}},
        {"[null, null ,null,null]", {}},
        {" \n\t\r{ \"version\" :\n\"1\" } \r\n\t ",
         {std::nullopt, std::nullopt, "1", std::nullopt}},
        {R"({"fileSize":18446744073709551615})",
         {std::nullopt, 18446744073709551615ULL, std::nullopt, std::nullopt}},
        {R"({"fileSize":0})", {std::nullopt, 0, std::nullopt, std::nullopt}},
        {R"({"version":"","downloadUrl":" x "})", {std::nullopt, std::nullopt, "", " x "}},
        {R"({"version":"a\"b\\c\/\b\f\n\r\t\u00e9\ud83d\ude00\u0000"})",
         {std::nullopt, std::nullopt,
          std::string("a\"b\\c/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80\0", 18), std::nullopt}},
        {"{\"version\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"}",
         {std::nullopt, std::nullopt, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", std::nullopt}},
        // Dropped values are neither kept nor checked as text.
        {"{\"x\":\"\xFF\\udc00\",\"y\":{\"\xC0\xFE\":1}}", {}},
        {R"({"fileNameX":"a","fileNam":"b","downloadUrlx":"c"})", {}},
        {nested(126), {}},
    };
    // Dereferencing a failed result is not allowed, so ASSERT stops the test before the
    // comparison.
    for (const auto& c : cases) {
        for (const std::size_t chunk : kChunkSizes) {
            const auto result = read_body(c.body, chunk);
            ASSERT_TRUE(result.has_value()) << c.body << " -> " << result.error().text;
            EXPECT_EQ(*result, c.expected) << c.body;
        }
    }
}

TEST(DeserializeVersionInfo, ReportsEachFailureWithItsPosition) {
    const struct {
        std::string body;
        std::string message;
    } cases[] = {
        // Before and around the value.
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"\n", "EOF while parsing a value at line 2 column 0"},
        {"<html><body>Bad gateway</body></html>", "expected value at line 1 column 1"},
        {"]", "expected value at line 1 column 1"},
        {"null", "invalid type: null, expected struct VersionInfo at line 1 column 4"},
        {"true", "invalid type: boolean `true`, expected struct VersionInfo at line 1 column 4"},
        {" false", "invalid type: boolean `false`, expected struct VersionInfo at line 1 column 6"},
        {R"("hi")", R"(invalid type: string "hi", expected struct VersionInfo at line 1 column 4)"},
        {"5", "invalid type: integer `5`, expected struct VersionInfo at line 1 column 1"},
        {"-1.5 ",
         "invalid type: floating point `-1.5`, expected struct VersionInfo at line 1 column 5"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulL", "expected ident at line 1 column 4"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"{}{}", "trailing characters at line 1 column 3"},
        {"{\"a\":1}\n\nx", "trailing characters at line 3 column 1"},
        // The object form.
        {"{", "EOF while parsing an object at line 1 column 1"},
        {R"({"version")", "EOF while parsing an object at line 1 column 10"},
        {R"({"version" 1})", "expected `:` at line 1 column 12"},
        {R"({"version":)", "EOF while parsing a value at line 1 column 11"},
        {R"({"ver)", "EOF while parsing a string at line 1 column 5"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{,}", "key must be a string at line 1 column 2"},
        {R"({"a":1,})", "trailing comma at line 1 column 8"},
        {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        {R"({"a":1,)", "EOF while parsing a value at line 1 column 7"},
        {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
        // Text fields.
        {R"({"version":1.2})",
         "invalid type: floating point `1.2`, expected a string at line 1 column 15"},
        {R"({"version":5})", "invalid type: integer `5`, expected a string at line 1 column 13"},
        {R"({"fileName":-5})", "invalid type: integer `-5`, expected a string at line 1 column 15"},
        {R"({"version":true})",
         "invalid type: boolean `true`, expected a string at line 1 column 15"},
        {R"({"version":[]})", "invalid type: sequence, expected a string at line 1 column 12"},
        {R"({"downloadUrl":{}})", "invalid type: map, expected a string at line 1 column 16"},
        {R"({"version":nil})", "expected ident at line 1 column 13"},
        {R"({"version":x})", "expected value at line 1 column 12"},
        {"{\n  \"version\": 1\n}",
         "invalid type: integer `1`, expected a string at line 3 column 0"},
        // The size.
        {R"({"fileSize":1.0})",
         "invalid type: floating point `1.0`, expected u64 at line 1 column 16"},
        {R"({"fileSize":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 15"},
        {R"({"fileSize":18446744073709551616})",
         "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 33"},
        {R"({"fileSize":"12"})", R"(invalid type: string "12", expected u64 at line 1 column 16)"},
        {R"({"fileSize":-0})",
         "invalid type: floating point `-0.0`, expected u64 at line 1 column 15"},
        {R"({"fileSize":1e3})",
         "invalid type: floating point `1000.0`, expected u64 at line 1 column 16"},
        {R"({"fileSize":1e300})", "invalid type: floating point `1" + std::string(300, '0') +
                                      ".0`, expected u64 at line 1 column 18"},
        {R"({"fileSize":1.5e-7})",
         "invalid type: floating point `0.00000015`, expected u64 at line 1 column 19"},
        {R"({"fileSize":-9223372036854775808})",
         "invalid value: integer `-9223372036854775808`, expected u64 at line 1 column 33"},
        {R"({"fileSize":-9223372036854775809})",
         "invalid type: floating point `-9223372036854776000.0`, expected u64 at line 1 column 33"},
        {R"({"fileSize":true})", "invalid type: boolean `true`, expected u64 at line 1 column 16"},
        {R"({"fileSize":[1]})", "invalid type: sequence, expected u64 at line 1 column 13"},
        {R"({"fileSize":01})", "invalid number at line 1 column 14"},
        {R"({"fileSize":1.})", "invalid number at line 1 column 15"},
        {R"({"fileSize":1.)", "EOF while parsing a value at line 1 column 14"},
        {R"({"fileSize":1e})", "invalid number at line 1 column 15"},
        {R"({"fileSize":1e+)", "EOF while parsing a value at line 1 column 15"},
        {R"({"fileSize":-})", "invalid number at line 1 column 14"},
        {R"({"fileSize":+1})", "expected value at line 1 column 13"},
        {R"({"fileSize":1e999})", "number out of range at line 1 column 18"},
        {R"({"fileSize":1e99999999999})", "number out of range at line 1 column 24"},
        // Duplicates, reported before the second value is read.
        {R"({"version":null,"version":"1"})", "duplicate field `version` at line 1 column 26"},
        {R"({"fileSize":1,"fileSize":1})", "duplicate field `fileSize` at line 1 column 25"},
        {"{\"version\":\"1\",\"version\"\n  :\"1\"}",
         "duplicate field `version` at line 2 column 3"},
        {R"({"version":"1","version")", "duplicate field `version` at line 1 column 24"},
        {R"({"version":"1","version":[)", "duplicate field `version` at line 1 column 25"},
        // The array form.
        {R"(["a",1,"b"])",
         "invalid length 3, expected struct VersionInfo with 4 elements at line 1 column 11"},
        {"[]", "invalid length 0, expected struct VersionInfo with 4 elements at line 1 column 2"},
        {R"(["a",1,"b","c","d"])", "trailing characters at line 1 column 16"},
        {R"(["a",1,"b","c" "d"])", "trailing characters at line 1 column 16"},
        {R"(["a",1,"b","c",])", "trailing comma at line 1 column 16"},
        {R"(["a",1,"b","c",)", "trailing characters at line 1 column 15"},
        {R"(["a",1,])", "trailing comma at line 1 column 8"},
        {R"(["a" 1)", "expected `,` or `]` at line 1 column 6"},
        {R"(["a",1)", "EOF while parsing a list at line 1 column 6"},
        {R"(["a",1,"b","c")", "EOF while parsing a list at line 1 column 14"},
        {R"(["a",)", "EOF while parsing a value at line 1 column 5"},
        {"[,]", "expected value at line 1 column 2"},
        {R"([1,2,"3","4"])", "invalid type: integer `1`, expected a string at line 1 column 3"},
        {R"([null,"2","3","4"])", R"(invalid type: string "2", expected u64 at line 1 column 9)"},
        {"[[]]", "invalid type: sequence, expected a string at line 1 column 2"},
        // Strings.
        {"{\"version\":\"a\tb\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 14"},
        {R"({"version":"\x"})", "invalid escape at line 1 column 14"},
        {R"({"version":"\u12G4"})", "invalid escape at line 1 column 17"},
        {R"({"version":"\u12)", "EOF while parsing a string at line 1 column 16"},
        {R"({"version":"\)", "EOF while parsing a string at line 1 column 13"},
        {R"({"version":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 18"},
        {R"({"version":"\ud800x"})", "unexpected end of hex escape at line 1 column 19"},
        {R"({"version":"\ud800\n"})", "unexpected end of hex escape at line 1 column 20"},
        {R"({"version":"\ud800\ud800"})",
         "lone leading surrogate in hex escape at line 1 column 24"},
        {R"({"version":"\ud800)", "EOF while parsing a string at line 1 column 18"},
        {R"({"ver\udc00sion":1})", "lone leading surrogate in hex escape at line 1 column 11"},
        {"{\"version\":\"\xFF\"}", "invalid unicode code point at line 1 column 14"},
        {"{\"version\":\"\xC0\x80\"}", "invalid unicode code point at line 1 column 15"},
        {"{\"version\":\"\xED\xA0\x80\"}", "invalid unicode code point at line 1 column 16"},
        {"{\"version\":\"\xF4\x90\x80\x80\"}", "invalid unicode code point at line 1 column 17"},
        {"{\"version\":\"\xC3\"}", "invalid unicode code point at line 1 column 14"},
        {"{\"version\":\"\xC3\\u00a9\"}", "invalid unicode code point at line 1 column 20"},
        {"{\"\xC3(\":1}", "invalid unicode code point at line 1 column 5"},
        {"{\"fileSize\":\"\xFF\"}", "invalid unicode code point at line 1 column 15"},
        {R"({"fileSize":"a\"b\\c\n\u0001\u007f\u0085\u00e9'"})",
         R"(invalid type: string "a\"b\\c\n\u{1}\u{7f}\u{85}é'", expected u64 at line 1 column 48)"},
        // Dropped values must still be JSON.
        {R"({"x":[1,]})", "trailing comma at line 1 column 9"},
        {R"({"x":{"a":1,}})", "trailing comma at line 1 column 13"},
        {R"({"x":{"a" 1}})", "expected `:` at line 1 column 11"},
        {R"({"x":{1:1}})", "key must be a string at line 1 column 7"},
        {R"({"x":[1 2]})", "expected `,` or `]` at line 1 column 9"},
        {R"({"x":{"a":1 "b":2}})", "expected `,` or `}` at line 1 column 13"},
        {R"({"x":tru})", "expected ident at line 1 column 9"},
        {R"({"x":"\q"})", "invalid escape at line 1 column 8"},
        {"{\"x\":\"a\nb\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {R"({"x":1e999})", "number out of range at line 1 column 11"},
        {R"({"x":00})", "invalid number at line 1 column 7"},
        {R"({"x":[)", "EOF while parsing a list at line 1 column 6"},
        {R"({"x":{)", "EOF while parsing an object at line 1 column 6"},
        {R"({"x":)", "EOF while parsing a value at line 1 column 5"},
        {R"({"x":})", "expected value at line 1 column 6"},
        // Nesting: 127 levels are allowed, the 128th fails where it opens.
        {nested(127), "recursion limit exceeded at line 1 column 132"},
        {"{\"x\":" + std::string(200, '['), "recursion limit exceeded at line 1 column 132"},
    };
    // Every case must fail with the same text at every chunk size; timed_out stays false because
    // none of these sources reports a stream failure.
    for (const auto& c : cases) {
        for (const std::size_t chunk : kChunkSizes) {
            const auto result = read_body(c.body, chunk);
            ASSERT_FALSE(result.has_value()) << c.body;
            EXPECT_EQ(result.error().text, c.message) << c.body << " (chunk " << chunk << ")";
            EXPECT_FALSE(result.error().timed_out);
        }
    }
}

// Objects and arrays alternate, fed one byte per read, to show that the nesting limit counts both
// kinds together.
TEST(DeserializeVersionInfo, CountsNestingAcrossObjectsAndArrays) {
    // The record and 62 objects each holding an array: 125 levels, at byte 377.
    std::string deep = "{\"x\":";
    // Closing brackets are prepended, so after the loop `close` matches the openings in reverse
    // and deep + inner + close is balanced.
    std::string close = "}";
    for (int i = 0; i < 62; ++i) {
        deep += "{\"y\":[";
        close = "]}" + close;
    }
    // Two more arrays make 127 levels, which is allowed; adding `{}` makes that object the 128th
    // level, opened at byte 377 + 3 = 380.
    EXPECT_EQ(message_of(deep + "[[1]]" + close, 1), "ok");
    EXPECT_EQ(message_of(deep + "[[{}]]" + close, 1),
              "recursion limit exceeded at line 1 column 380");
    // The limit fails where the level opens, before the end of the body, so an unfinished body
    // gives the same message and column as a complete one.
    EXPECT_EQ(message_of(deep + "[[[", 1), "recursion limit exceeded at line 1 column 380");
}

// Each source delivers its body and then reports the given failure, and the error text gains the
// position reached. "{}" still fails at column 2 although the record is complete, because the
// reader keeps reading after it to check for trailing characters.
TEST(DeserializeVersionInfo, ReportsStreamFailuresWithThePosition) {
    const struct {
        std::string_view body;
        StreamError failure;
        std::string_view text;
    } cases[] = {
        {"", {"connection reset", false}, "connection reset at line 1 column 0"},
        {R"({"version":"1.)", {"connection reset", false}, "connection reset at line 1 column 14"},
        {"{\n\"fileSize\":12", {"body cut short", false}, "body cut short at line 2 column 13"},
        {R"({"x":[1)", {"corrupt gzip", false}, "corrupt gzip at line 1 column 7"},
        {"{}", {"corrupt gzip", false}, "corrupt gzip at line 1 column 2"},
        {R"({"version")",
         {"timed out reading response", true},
         "timed out reading response at line 1 column 10"},
        // The duplicate was found before the stream broke while looking past the key.
        {R"({"version":"1","version")",
         {"connection reset", false},
         "duplicate field `version` at line 1 column 24"},
    };
    for (const auto& c : cases) {
        for (const std::size_t chunk : kChunkSizes) {
            // The third argument is the failure the source reports once its body is used up.
            ChunkedSource source{std::string(c.body), chunk, c.failure};
            const auto result = deserialize_version_info(source);
            ASSERT_FALSE(result.has_value()) << c.body;
            EXPECT_EQ(result.error().text, c.text) << c.body;
            // timed_out must be set only when the reported error is the stream's own failure and
            // that failure was a timeout; a parse error found first keeps its own message and
            // leaves the flag false.
            const bool stream_failure = c.text.starts_with(c.failure.text);
            EXPECT_EQ(result.error().timed_out, stream_failure && c.failure.timed_out) << c.body;
        }
    }
}

// Damaged bodies, fixed seed: the answer never depends on how the body is cut into reads, and
// whatever is accepted is written back and read again unchanged.
TEST(DeserializeVersionInfo, AnswersTheSameWhateverTheChunks) {
    // The seeds cover both forms, a skipped value with nested containers and escapes, unusual
    // whitespace, raw UTF-8 and the largest size, so random edits reach each of these paths.
    const std::string seeds[] = {
        R"({"fileName":"a.zip","fileSize":12,"version":"1.2.0","downloadUrl":"https://h/a"})",
        R"(["a.zip",12,"1.2.0",null])",
        R"({"x":[1,-2.5e3,{"y":"\u00e9\ud83d\ude00"},true,false,null],"version":"v"})",
        "{\n\t\"version\" : \"\xC3\xA9\" ,\r\n \"fileSize\":18446744073709551615}",
    };
    // Bytes drawn for inserts and replacements: JSON punctuation, letters from the literals,
    // digits, number markers, whitespace, a control byte, DEL, each byte of a two-byte UTF-8
    // character and 0xFF, so damage often lands on a valid-or-invalid edge.
    constexpr std::string_view kBytes = "{}[]\",:\\/unlt0123456789.eE+- \n\x01\x7F\xC3\xA9\xFF";
    // A fixed seed makes the 4000 rounds the same on every run, so a failing body can be
    // reproduced.
    std::mt19937 random(20240517);
    // Every call site passes n of at least 1 (4 seeds, body.size() + 1, kBytes.size(), 4 and 3),
    // so the modulo never divides by zero.
    const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    for (int round = 0; round < 4000; ++round) {
        std::string body = seeds[below(std::size(seeds))];
        // One to four edits are applied to each body.
        for (std::size_t edit = below(4) + 1; edit > 0; --edit) {
            // `at` may equal body.size(), so an insert can append at the end, while erase and
            // replace skip that position.
            const std::size_t at = below(body.size() + 1);
            const char byte = kBytes[below(kBytes.size())];
            switch (below(3)) {
                case 0:
                    body.insert(at, 1, byte);
                    break;
                case 1:
                    if (at < body.size()) {
                        body.erase(at, 1);
                    }
                    break;
                default:
                    if (at < body.size()) {
                        body[at] = byte;
                    }
            }
        }
        // The largest and smallest chunk sizes are compared; when both fail only their message
        // texts must match.
        const auto whole = read_body(body, 1 << 16);
        const auto bytewise = read_body(body, 1);
        ASSERT_EQ(whole.has_value(), bytewise.has_value()) << body;
        if (!whole) {
            EXPECT_EQ(whole.error().text, bytewise.error().text) << body;
            continue;
        }
        EXPECT_EQ(*whole, *bytewise) << body;
        // Chunk size 7 is not in kChunkSizes, adding one more split. Whatever was accepted, in
        // either form, must serialize to a body that reads back equal.
        const auto again = read_body(serialize_version_info(*whole), 7);
        ASSERT_TRUE(again.has_value()) << body;
        EXPECT_EQ(*again, *whole) << body;
    }
}

// Every key is written, as null when the field is empty, in the fixed order fileName, fileSize,
// version, downloadUrl.
TEST(SerializeVersionInfo, WritesFourKeysInOrder) {
    EXPECT_EQ(serialize_version_info({}),
              R"({"fileName":null,"fileSize":null,"version":null,"downloadUrl":null})");
    EXPECT_EQ(serialize_version_info({.fileName = "a.zip",
                                      .fileSize = 18446744073709551615ULL,
                                      .version = "1.2.0",
                                      .downloadUrl = "https://h/a.zip?x=1&y=2"}),
              R"({"fileName":"a.zip","fileSize":18446744073709551615,"version":"1.2.0",)"
              R"("downloadUrl":"https://h/a.zip?x=1&y=2"})");
    EXPECT_EQ(
        serialize_version_info(
            {.fileName = std::nullopt, .fileSize = 0, .version = "", .downloadUrl = std::nullopt}),
        R"({"fileName":null,"fileSize":0,"version":"","downloadUrl":null})");
}

TEST(SerializeVersionInfo, EscapesOnlyQuotesBackslashesAndControlCharacters) {
    // The explicit length 24 keeps the embedded NUL and the bytes after it, which a plain literal
    // would cut off.
    const VersionInfo info{
        .fileName = std::nullopt,
        .fileSize = std::nullopt,
        .version = std::string("q\"b\\s/\b\f\n\r\t\x01\x1F\x7F\0 \xC3\xA9\xF0\x9F\x98\x80<>", 24),
        .downloadUrl = std::nullopt};
    EXPECT_EQ(serialize_version_info(info),
              std::string(R"({"fileName":null,"fileSize":null,"version":)") +
                  R"("q\"b\\s/\b\f\n\r\t\u0001\u001f)" + "\x7F" + R"(\u0000 )" +
                  "\xC3\xA9\xF0\x9F\x98\x80<>\",\"downloadUrl\":null}");
}

TEST(SerializeVersionInfo, RoundTripsThroughTheReader) {
    // Collects all 32 bytes 0x00 to 0x1F; push_back keeps the NUL, so every control escape is
    // written and read back.
    std::string every_control;
    for (char c = 0; c < 0x20; ++c) {
        every_control.push_back(c);
    }
    // Empty strings check that "" is kept apart from null, and 18446744073709551615 must come back
    // exact, which a double could not hold.
    const VersionInfo records[] = {
        {},
        {"Vellomark-MT5-EA_v1.2.0.zip", 5'242'880, "1.2.0", "https://portal.example/d/1.2.0"},
        {"", 0, "", ""},
        {every_control, 18446744073709551615ULL, "\"\\/", "\xC3\xA9 \xF0\x9F\x98\x80"},
        {std::nullopt, 7, std::nullopt, "u"},
    };
    // Each record is written once and read back at every chunk size.
    for (const auto& record : records) {
        const std::string text = serialize_version_info(record);
        for (const std::size_t chunk : kChunkSizes) {
            const auto read = read_body(text, chunk);
            ASSERT_TRUE(read.has_value()) << text << " -> " << read.error().text;
            EXPECT_EQ(*read, record) << text;
        }
    }
}

// The reader does not keep which form it read, so an array body is written out in the object form.
TEST(SerializeVersionInfo, AnswersTheArrayFormAsAnObject) {
    // Four-byte reads split the strings and the number across reads.
    const auto read = read_body(R"(["a.zip", 5, "1.2", "http://h/a.zip"])", 4);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(
        serialize_version_info(*read),
        R"({"fileName":"a.zip","fileSize":5,"version":"1.2","downloadUrl":"http://h/a.zip"})");
}

}  // namespace
}  // namespace vellomark::package
