#include "common/json_string.h"

#include "common/utf8.h"

namespace vellomark {

void append_json_string(std::string& out, std::string_view text) {
    constexpr std::string_view kHex = "0123456789abcdef";
    out.push_back('"');
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = decode_utf8_at(text, at);
        if (!c.valid) {
            append_utf8(out, kReplacementCharacter);
        } else if (c.length > 1) {
            out.append(text.substr(at, c.length));
        } else {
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
                default:
                    if (c.code_point < 0x20) {
                        out += "\\u00";
                        out.push_back(kHex[c.code_point >> 4]);
                        out.push_back(kHex[c.code_point & 0xF]);
                    } else {
                        out.push_back(static_cast<char>(c.code_point));
                    }
            }
        }
        at += c.length;
    }
    out.push_back('"');
}

std::string json_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_json_string(out, text);
    return out;
}

}  // namespace vellomark
