#include "shell/lone_surrogates.h"

#include <cstddef>
#include <optional>

namespace vellomark::shell {
namespace {

// The code unit of a "\uXXXX" escape starting at `at` (the backslash), if that is one.
std::optional<unsigned> unit_at(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    unsigned unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string replace_lone_surrogate_escapes(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    bool in_string = false;
    std::size_t i = 0;
    while (i < json.size()) {
        const char c = json[i];
        // Outside a string, only a quote changes state, so keys and values are both scanned.
        if (!in_string) {
            in_string = c == '"';
            out += c;
            ++i;
            continue;
        }
        if (c == '"') {
            in_string = false;
            out += c;
            ++i;
            continue;
        }
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        const auto unit = unit_at(json, i);
        if (!unit) {
            // Any other escape is two characters; copied as a pair so "\\u" is never read as "\u".
            out.append(json.substr(i, 2));
            i += 2;
            continue;
        }
        if (is_high(*unit)) {
            if (const auto next = unit_at(json, i + 6); next && is_low(*next)) {
                out.append(json.substr(i, 12));
                i += 12;
                continue;
            }
        }
        out.append(is_high(*unit) || is_low(*unit) ? std::string_view("\\ufffd")
                                                   : json.substr(i, 6));
        i += 6;
    }
    return out;
}

}  // namespace vellomark::shell
