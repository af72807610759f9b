// Strings of JsonPullReader: read with escapes resolved and checked, or passed over.
#include "common/hex_digit.h"
#include "common/utf8.h"
#include "package/json_pull_reader.h"

namespace vellomark::package {
namespace {

constexpr std::string_view kEofInString = "EOF while parsing a string";

}  // namespace

// Decoded text on its way into a string, checked as UTF-8 and kept up to a limit.
struct JsonPullReader::TextOut {
    std::string& text;
    std::size_t limit;
    Utf8Check utf8;

    // Every byte goes through the UTF-8 check whether it is kept or not, so the check covers the
    // whole string while the text stops growing at the limit. The limit counts the whole size of
    // `out`, including anything it held before, and may cut inside a character.
    void put(unsigned char byte) {
        utf8.feed(byte);
        if (text.size() < limit) {
            text.push_back(static_cast<char>(byte));
        }
    }

    // Escaped code points are encoded and fed one byte at a time, so they meet the same check and
    // limit as literal bytes.
    void put_code_point(std::uint32_t c) {
        std::string bytes;
        append_utf8(bytes, c);
        for (const char b : bytes) {
            put(static_cast<unsigned char>(b));
        }
    }
};

bool JsonPullReader::read_string(std::string& out, std::size_t limit) {
    TextOut text{.text = out, .limit = limit, .utf8 = {}};
    for (;;) {
        const int c = next();
        if (c < 0) {
            return fail(kEofInString);
        }
        if (c == '"') {
            // At the closing quote the string fails if any byte broke UTF-8 or a sequence was left
            // cut short.
            return text.utf8.valid() || fail("invalid unicode code point");
        }
        if (c == '\\') {
            if (!read_escape(text)) {
                return false;
            }
        } else if (c < 0x20) {
            return fail("control character (\\u0000-\\u001F) found while parsing a string");
        } else {
            text.put(static_cast<unsigned char>(c));
        }
    }
}

bool JsonPullReader::read_escape(TextOut& text) {
    const int c = next();
    switch (c) {
        case '"':
        case '\\':
        case '/':
            text.put(static_cast<unsigned char>(c));
            return true;
        case 'b':
            text.put('\b');
            return true;
        case 'f':
            text.put('\f');
            return true;
        case 'n':
            text.put('\n');
            return true;
        case 'r':
            text.put('\r');
            return true;
        case 't':
            text.put('\t');
            return true;
        case 'u':
            break;
        default:
            return fail(c < 0 ? kEofInString : "invalid escape");
    }
    std::uint16_t first = 0;
    if (!read_hex_escape(first)) {
        return false;
    }
    // A trailing surrogate with no leading one before it fails here.
    if (first >= 0xDC00 && first <= 0xDFFF) {
        return fail("lone leading surrogate in hex escape");
    }
    if (first < 0xD800 || first > 0xDBFF) {
        text.put_code_point(first);
        return true;
    }
    // A leading surrogate must be followed at once by a "\u" escape of a trailing one.
    for (const int expected : {'\\', 'u'}) {
        const int c2 = peek();
        if (c2 < 0) {
            return fail(kEofInString);
        }
        eat();
        if (c2 != expected) {
            return fail("unexpected end of hex escape");
        }
    }
    std::uint16_t second = 0;
    if (!read_hex_escape(second)) {
        return false;
    }
    if (second < 0xDC00 || second > 0xDFFF) {
        return fail("lone leading surrogate in hex escape");
    }
    text.put_code_point(0x10000 + ((static_cast<std::uint32_t>(first - 0xD800) << 10) |
                                   static_cast<std::uint32_t>(second - 0xDC00)));
    return true;
}

bool JsonPullReader::read_hex_escape(std::uint16_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        const int c = next();
        if (c < 0) {
            return fail(kEofInString);
        }
        const auto digit = hex_digit_value(c);
        if (!digit) {
            return fail("invalid escape");
        }
        // Four hex digits make at most 0xFFFF, so the value always fits 16 bits.
        value = static_cast<std::uint16_t>(value * 16 + *digit);
    }
    return true;
}

// Control characters and malformed escapes still fail, but nothing is stored and no UTF-8 check is
// made.
bool JsonPullReader::skip_string() {
    for (;;) {
        const int c = next();
        if (c < 0) {
            return fail(kEofInString);
        }
        if (c == '"') {
            return true;
        }
        if (c == '\\') {
            if (!skip_escape()) {
                return false;
            }
        } else if (c < 0x20) {
            return fail("control character (\\u0000-\\u001F) found while parsing a string");
        }
    }
}

bool JsonPullReader::skip_escape() {
    const int c = next();
    switch (c) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            return true;
        case 'u': {
            // A dropped string may hold any escape, paired surrogates or not.
            std::uint16_t ignored = 0;
            return read_hex_escape(ignored);
        }
        default:
            return fail(c < 0 ? kEofInString : "invalid escape");
    }
}

}  // namespace vellomark::package
