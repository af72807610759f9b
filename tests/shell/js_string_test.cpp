/*
 * Tests escape_js_string, which turns arbitrary bytes into the body of a JavaScript string
 * literal, and quote_js_string, which wraps that body in double quotes. The first test fixes the
 * exact escapes. The second writes a script using the output in several literal forms, runs it
 * under Node.js, and checks that each decodes back to the input without calling any code. That
 * test is skipped when node is absent.
 */
#include "shell/js_string.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace vellomark::shell {
namespace {

// Quotes, backslash, control bytes, U+2028/U+2029 and angle brackets become escapes. Valid
// multi-byte text is kept as is, and an invalid byte becomes the replacement character.
TEST(JsString, EscapesEverythingThatCouldLeaveTheLiteral) {
    const struct {
        std::string_view text;
        std::string_view escaped;
    } cases[] = {
        {"plain text", "plain text"},
        {"a\"b", "a\\\"b"},
        {"a'b", "a\\u0027b"},
        {"back\\slash", "back\\\\slash"},
        {"line\nbreak\r\ttab\b\f", "line\\nbreak\\r\\ttab\\b\\f"},
        {std::string_view("nul\0x", 5), "nul\\u0000x"},
        {"\x1B\x7F", "\\u001b\\u007f"},
        {"\xE2\x80\xA8\xE2\x80\xA9", "\\u2028\\u2029"},
        {"</script><!--", "\\u003c/script\\u003e\\u003c!--"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escape_js_string(c.text), c.escaped) << c.text;
    }
    EXPECT_EQ(quote_js_string("a\"b"), "\"a\\\"b\"");
}

/// Runs a script under Node.js and returns what it printed, or nothing when Node is missing.
std::optional<std::string> run_node(const std::string& script) {
    // A nonzero status from std::system means node could not be run, which makes the caller skip
    // rather than fail.
    if (std::system("node --version > /dev/null 2>&1") != 0) {
        return std::nullopt;
    }
    const auto file = std::filesystem::temp_directory_path() /
                      ("js-string-test-" + std::to_string(::getpid()) + ".js");
    // The temporary stream is flushed and closed at the end of this statement, before node reads
    // the file.
    std::ofstream(file, std::ios::binary) << script;
    std::string output;
    const std::string command = "node " + file.string();
    // pclose as the deleter closes the pipe on every path. A null from popen skips reading and
    // returns empty output.
    if (std::unique_ptr<FILE, int (*)(FILE*)> pipe{popen(command.c_str(), "r"), pclose}) {
        std::array<char, 4096> buffer{};
        // fread returns 0 at end of output or on error, which ends the loop.
        while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) {
            output.append(buffer.data(), n);
        }
    }
    std::filesystem::remove(file);
    return output;
}

TEST(JsString, HostileTextComesBackUnchangedAndRunsNothing) {
    // The text tries a closing double quote, a single-quote breakout, a closing script tag, a
    // backslash-quote, a newline, U+2028 and a template substitution.
    const std::string hostile =
        "\"); alert(\"gotcha\"); (\"' + alert('gotcha') + '</script><script>alert(1)</script>"
        "\\\"\n\xE2\x80\xA8`${alert(2)}`";
    // The same literal serves in double quotes, single quotes, as JSON and inside <script>.
    const std::string script =
        "let called = false;\n"
        "globalThis.alert = () => { called = true; };\n"
        "const expected = Buffer.from('" +
        [&] {
            // The expected value reaches Node as hex decoded by Buffer, so it never passes through
            // the escaper under test.
            std::string hex;
            for (const char ch : hostile) {
                const auto c = static_cast<unsigned char>(ch);
                constexpr std::string_view kHex = "0123456789abcdef";
                // High nibble first, then low: byte 0x22 becomes "22".
                hex += kHex[c >> 4];
                hex += kHex[c & 15];
            }
            return hex;
        }() +
        "', 'hex').toString('utf8');\n"
        "const double = " +
        quote_js_string(hostile) +
        ";\n"
        "const single = '" +
        escape_js_string(hostile) +
        "';\n"
        "const json = JSON.parse(" +
        quote_js_string(quote_js_string(hostile)) +
        ");\n"
        "process.stdout.write(JSON.stringify([double === expected, single === expected,"
        " json === expected, called]));\n";
    const auto output = run_node(script);
    if (!output) {
        GTEST_SKIP() << "node is not installed";
    }
    // All three literals must equal the input, and the stubbed alert must never have been called.
    EXPECT_EQ(*output, "[true,true,true,false]");
    // With no "</" in the quoted output, it can sit inside a script element without ending it.
    EXPECT_EQ(quote_js_string(hostile).find("</"), std::string::npos);
}

}  // namespace
}  // namespace vellomark::shell
