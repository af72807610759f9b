#include "common/json_string.h"

#include "common/utf8.h"

namespace vellomark {
namespace {

void append_unicode_escape(std::string& out, char32_t code_point) {
    constexpr std::string_view kHex = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out.push_back(kHex[(code_point >> shift) & 0xF]);
    }
}

}  // namespace

void append_json_escaped(std::string& out, std::string_view text, JsonEscapes escapes) {
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = decode_utf8_at(text, at);
        switch (c.code_point) {
            case U'"':
                out += "\\\"";
                break;
            case U'\\':
                out += "\\\\";
                break;
            case U'\b':
                out += "\\b";
                break;
            case U'\f':
                out += "\\f";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\t':
                out += "\\t";
                break;
            // "'" keeps single-quoted literals closed; "<" and ">" keep "</script>" and "<!--" from
            // ending or bending an enclosing <script> element; U+2028 and U+2029 ended string
            // literals before ES2019.
            case U'\'':
            case U'<':
            case U'>':
            case U'\x7F':
            case U'\u2028':
            case U'\u2029':
                if (escapes.for_script) {
                    append_unicode_escape(out, c.code_point);
                } else {
                    // Without script escapes, the character's own c.length bytes are copied
                    // unchanged.
                    out.append(text.substr(at, c.length));
                }
                break;
            default:
                if (!c.valid) {
                    // An ill-formed sequence becomes U+FFFD, and the loop then skips the c.length
                    // bytes that the decoder reported for it.
                    append_utf8(out, kReplacementCharacter);
                } else if (c.code_point < 0x20) {
                    append_unicode_escape(out, c.code_point);
                } else {
                    out.append(text.substr(at, c.length));
                }
        }
        // Advancing by the decoded length means each byte belongs to exactly one decoded
        // character.
        at += c.length;
    }
}

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    append_json_escaped(out, text);
    out.push_back('"');
}

std::string json_string(std::string_view text) {
    std::string out;
    // Reserves room for the text and two quotes. Any escapes can still grow the buffer beyond
    // that.
    out.reserve(text.size() + 2);
    append_json_string(out, text);
    return out;
}

}  // namespace vellomark
