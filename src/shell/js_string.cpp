#include "shell/js_string.h"

#include "common/utf8.h"

namespace vellomark::shell {
namespace {

void append_unicode_escape(std::string& out, char32_t code_point) {
    constexpr std::string_view kHex = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += kHex[(code_point >> shift) & 0xF];
    }
}

}  // namespace

std::string escape_js_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (const char32_t c : decode_utf8_lossy(text)) {
        switch (c) {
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
            // "'" as \u0027 keeps single-quoted literals closed and stays valid JSON; "<" and ">"
            // keep "</script>" and "<!--" from ending or bending an enclosing <script> element.
            case U'\'':
            case U'<':
            case U'>':
            case U'\u2028':  // line terminators inside string literals before ES2019
            case U'\u2029':
                append_unicode_escape(out, c);
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    append_unicode_escape(out, c);
                } else {
                    append_utf8(out, c);
                }
        }
    }
    return out;
}

std::string quote_js_string(std::string_view text) { return "\"" + escape_js_string(text) + "\""; }

}  // namespace vellomark::shell
