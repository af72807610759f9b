/*
 * Checks UTF-8 one byte at a time, writes byte strings as JSON string literals, and renders
 * strings for messages with braced hex escapes. Utf8Check keeps the number of continuation bytes
 * still owed and the range allowed for the next one. append_json_string and describe_string each
 * walk the text once and share the lowercase hex digit table.
 */
#include "package/json_text.h"

#include <array>

namespace vellomark::package {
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

void Utf8Check::feed(unsigned char byte) {
    // A break is final: later bytes are ignored and valid() stays false.
    if (broken_) {
        return;
    }
    if (pending_ > 0) {
        if (byte < low_ || byte > high_) {
            broken_ = true;
            return;
        }
        // Only the first continuation byte of a sequence has narrowed bounds, so the range goes
        // back to 0x80..0xBF for the rest.
        --pending_;
        low_ = 0x80;
        high_ = 0xBF;
        return;
    }
    if (byte < 0x80) {
        return;
    }
    // 0xC0 and 0xC1 could only start overlong two-byte forms. They are treated as broken, as are
    // 0xF5 and above and stray continuation bytes. For example, ED A0 80 (a surrogate) breaks at
    // A0, which is above the 0x9F limit.
    if (byte >= 0xC2 && byte <= 0xDF) {
        pending_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        pending_ = 2;
        if (byte == 0xE0) {
            low_ = 0xA0;  // overlong below U+0800
        } else if (byte == 0xED) {
            high_ = 0x9F;  // surrogates
        }
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        pending_ = 3;
        if (byte == 0xF0) {
            low_ = 0x90;  // overlong below U+10000
        } else if (byte == 0xF4) {
            high_ = 0x8F;  // above U+10FFFF
        }
    } else {
        broken_ = true;
    }
}

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default: {
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x20) {
                    out += "\\u00";
                    out.push_back(kHexDigits[byte >> 4]);
                    out.push_back(kHexDigits[byte & 0xF]);
                } else {
                    out.push_back(c);
                }
            }
        }
    }
    out.push_back('"');
}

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
                if (byte < 0x20 || byte == 0x7F) {
                    append_braced_hex(out, byte);
                } else if (const auto after =
                               i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0U;
                           byte == 0xC2 && after >= 0x80 && after < 0xA0) {
                    // U+0080 to U+009F, the second range of control characters.
                    append_braced_hex(out, after);
                    ++i;
                } else {
                    out.push_back(text[i]);
                }
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace vellomark::package
