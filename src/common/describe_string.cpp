/*
 * Renders a string in double quotes for error messages. Each byte is examined in turn: quote,
 * backslash and control characters are escaped, and every other byte is copied unchanged, so valid
 * UTF-8 stays readable.
 */
#include "common/describe_string.h"

#include <array>

namespace vellomark {
namespace {

constexpr std::array<char, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

void append_braced_hex(std::string& out, unsigned value) {
    out += "\\u{";
    if (value >= 0x10) {
        out.push_back(kHexDigits[value >> 4]);
    }
    out.push_back(kHexDigits[value & 0xF]);
    out.push_back('}');
}

}  // namespace

std::string describe_string(std::string_view text) {
    std::string out = "string \"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
            case '\0':
                out += "\\0";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                // C0 controls with no short escape, and DEL, become braced hex.
                if (byte < 0x20 || byte == 0x7F) {
                    append_braced_hex(out, byte);
                } else if (const auto after =
                               i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0U;
                           byte == 0xC2 && after >= 0x80 && after < 0xA0) {
                    // U+0080 to U+009F, the second range of control characters.
                    append_braced_hex(out, after);
                    ++i;
                } else {
                    // Everything else is copied as is, including the bytes of other multi-byte
                    // characters.
                    out.push_back(text[i]);
                }
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace vellomark
