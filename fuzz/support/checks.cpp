/*
 * Implements the failure path of the fuzz checks: fail writes a marked message to stderr and
 * aborts. check_equal builds a got/expected message from escaped text, and two small helpers copy
 * the input or test a prefix followed by digits.
 */
#include "support/checks.h"

#include <cstdio>
#include <cstdlib>

namespace vellomark::fuzz {
namespace {

/// Control bytes and quotes escaped, so a message shows exactly which bytes differ.
std::string printable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Quotes and backslashes are escaped too, so the quoted text stays unambiguous; a newline
        // prints as \x0a, and bytes from 0x80 up pass unchanged.
        if (byte < 0x20 || byte == 0x7F || c == '"' || c == '\\') {
            constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[byte >> 4U];
            out += kHex[byte & 15U];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

void fail(std::string_view what) {
    // The precision takes the view's size, because a string_view need not end in NUL.
    std::fprintf(stderr, "\n*** invariant broken: %.*s\n", static_cast<int>(what.size()),
                 what.data());
    std::abort();
}

void check_equal(std::string_view actual, std::string_view expected, std::string_view what) {
    if (actual == expected) return;
    fail(std::string(what) + "\n    got:      \"" + printable(actual) + "\"\n    expected: \"" +
         printable(expected) + "\"");
}

std::string text_of(const std::uint8_t* data, std::size_t size) {
    // With size 0, `data` is not read at all.
    return size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), size);
}

bool is_prefix_then_number(std::string_view text, std::string_view prefix) {
    // Text equal to the prefix is refused: with prefix "v", "v" is false, "v12" true and "v1a"
    // false.
    if (!text.starts_with(prefix) || text.size() == prefix.size()) return false;
    for (const char c : text.substr(prefix.size())) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace vellomark::fuzz
