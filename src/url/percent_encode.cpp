/*
 * Percent-encodes bytes by URL encode set and decodes %XX escapes, one byte at a time with no
 * UTF-8 handling. in_set decides membership per byte, and percent_encode writes uppercase escapes.
 */
#include "url/percent_encode.h"

#include "common/hex_digit.h"

namespace vellomark::url {
namespace {

bool in_set(unsigned char byte, EncodeSet set) {
    // Controls, DEL and every byte at 0x80 or above are in every set, and those bytes are all that
    // c0_control holds.
    if (byte < 0x20 || byte > 0x7E) {
        return true;
    }
    const auto any_of = [byte](std::string_view chars) {
        return chars.find(static_cast<char>(byte)) != std::string_view::npos;
    };
    switch (set) {
        case EncodeSet::c0_control:
            return false;
        case EncodeSet::fragment:
            return any_of(" \"<>`");
        case EncodeSet::query:
            return any_of(" \"#<>");
        case EncodeSet::special_query:
            return any_of(" \"#<>'");
        case EncodeSet::path:
            return any_of(" \"#<>?`{}");
        case EncodeSet::userinfo:
            // userinfo holds all of path's characters plus authority delimiters such as "/", ":"
            // and "@".
            return any_of(" \"#<>?`{}/:;=@[\\]^|");
    }
    return true;
}

}  // namespace

std::string percent_encode(std::string_view text, EncodeSet set) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (in_set(byte, set)) {
            out += '%';
            // Uppercase hex, high nibble first: byte 0xE9 becomes "%E9".
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two more characters, so "%4" at the end or "%zz" is copied as is, one
        // character at a time.
        if (text[i] == '%' && i + 2 < text.size()) {
            const auto high = hex_digit_value(text[i + 1]);
            const auto low = hex_digit_value(text[i + 2]);
            if (high && low) {
                // Decoded bytes are written raw, so the result need not be valid UTF-8.
                out += static_cast<char>(*high * 16 + *low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace vellomark::url
