/*
 * Converts between UTF-8 bytes and code points without ever failing. next_code_point reads one
 * sequence at a time and turns each ill-formed prefix into U+FFFD, and decode_utf8_lossy and
 * utf8_lossy run it over a whole buffer. append_utf8 and encode_utf8 go the other way, and
 * utf8_lossy copies the original bytes of each valid sequence, encoding only the replacements.
 */
#include "shell/utf8_text.h"

namespace vellomark::shell {
namespace {

/// Decodes one code point at `bytes[i]`, advancing `i` past it (or past the invalid subpart).
char32_t next_code_point(std::string_view bytes, std::size_t& i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    // Callers guarantee i < bytes.size(), and a lead byte is always consumed, so every call
    // advances by at least one byte and the callers' loops end.
    const unsigned char first = byte(i++);
    if (first < 0x80) {
        return first;
    }
    int needed = 0;
    char32_t value = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    // C0, C1, F5 to FF and a lone continuation byte are never valid leads, so they fall through to
    // the replacement with only that byte consumed.
    if (first >= 0xC2 && first <= 0xDF) {
        needed = 1;
        value = first & 0x1Fu;
    } else if (first >= 0xE0 && first <= 0xEF) {
        needed = 2;
        value = first & 0x0Fu;
        // Narrowing the first continuation byte rejects overlong forms after E0 and surrogates
        // after ED: ED A0 80 yields three U+FFFD, since A0 is refused and then each stray byte
        // gives one.
        lower = first == 0xE0 ? 0xA0 : 0x80;
        upper = first == 0xED ? 0x9F : 0xBF;
    } else if (first >= 0xF0 && first <= 0xF4) {
        needed = 3;
        value = first & 0x07u;
        // F0 must be followed by 90 or more and F4 by at most 8F, which caps values at U+10FFFF.
        lower = first == 0xF0 ? 0x90 : 0x80;
        upper = first == 0xF4 ? 0x8F : 0xBF;
    } else {
        return kReplacementCharacter;
    }
    for (int k = 0; k < needed; ++k) {
        if (i >= bytes.size() || byte(i) < lower || byte(i) > upper) {
            // The offending byte is not consumed: it starts the next sequence.
            return kReplacementCharacter;
        }
        value = (value << 6) | (byte(i++) & 0x3Fu);
        lower = 0x80;
        upper = 0xBF;
    }
    return value;
}

}  // namespace

std::u32string decode_utf8_lossy(std::string_view bytes) {
    std::u32string out;
    // Each call consumes at least one byte, so there are never more code points than bytes.
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        out.push_back(next_code_point(bytes, i));
    }
    return out;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t start = i;
        const char32_t code_point = next_code_point(bytes, i);
        // A valid EF BF BD in the input also decodes to U+FFFD and takes this branch, but
        // re-encoding writes the same three bytes, so valid input still comes back unchanged.
        if (code_point == kReplacementCharacter) {
            append_utf8(out, code_point);
        } else {
            out.append(bytes.substr(start, i - start));
        }
    }
    return out;
}

void append_utf8(std::string& out, char32_t code_point) {
    const auto put = [&](char32_t value) { out.push_back(static_cast<char>(value)); };
    if (code_point < 0x80) {
        put(code_point);
    } else if (code_point < 0x800) {
        put(0xC0 | (code_point >> 6));
        put(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        put(0xE0 | (code_point >> 12));
        put(0x80 | ((code_point >> 6) & 0x3F));
        put(0x80 | (code_point & 0x3F));
    } else {
        put(0xF0 | (code_point >> 18));
        put(0x80 | ((code_point >> 12) & 0x3F));
        put(0x80 | ((code_point >> 6) & 0x3F));
        put(0x80 | (code_point & 0x3F));
    }
}

std::string encode_utf8(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (const char32_t code_point : code_points) {
        append_utf8(out, code_point);
    }
    return out;
}

}  // namespace vellomark::shell
