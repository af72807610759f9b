#include "common/utf8.h"

namespace vellomark {
namespace {

/// What a first byte asks of the bytes after it: how many continuation bytes, and the range the
/// first of them must lie in (narrower after E0, ED, F0 and F4). No continuation bytes: an ASCII
/// byte when `ascii`, otherwise a byte that starts no character.
struct Lead {
    int continuation_bytes;
    unsigned char first_low;
    unsigned char first_high;
    bool ascii;
};

constexpr Lead lead_of(unsigned char b) {
    if (b < 0x80) return {0, 0, 0, true};
    if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF, false};
    if (b == 0xE0) return {2, 0xA0, 0xBF, false};  // overlong below U+0800
    if (b == 0xED) return {2, 0x80, 0x9F, false};  // surrogates
    if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF, false};
    if (b == 0xF0) return {3, 0x90, 0xBF, false};  // overlong below U+10000
    if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF, false};
    if (b == 0xF4) return {3, 0x80, 0x8F, false};  // above U+10FFFF
    return {0, 0, 0, false};
}

}  // namespace

Utf8Char decode_utf8_at(std::string_view bytes, std::size_t at) {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const Lead lead = lead_of(first);
    if (lead.ascii) {
        return {first, 1, true};
    }
    if (lead.continuation_bytes == 0) {
        return {kReplacementCharacter, 1, false};
    }
    // The payload bits of the first byte: 5, 4 or 3 of them.
    char32_t value = first & (0x3Fu >> lead.continuation_bytes);
    unsigned char low = lead.first_low;
    unsigned char high = lead.first_high;
    std::size_t length = 1;
    for (int k = 0; k < lead.continuation_bytes; ++k, ++length) {
        if (at + length >= bytes.size()) {
            return {kReplacementCharacter, length, false};
        }
        const auto b = static_cast<unsigned char>(bytes[at + length]);
        if (b < low || b > high) {
            // The offending byte is not part of the subpart: it starts the next sequence.
            return {kReplacementCharacter, length, false};
        }
        value = (value << 6) | (b & 0x3Fu);
        low = 0x80;
        high = 0xBF;
    }
    return {value, length, true};
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Char c = decode_utf8_at(bytes, at);
        if (c.valid) {
            out.append(bytes.substr(at, c.length));
        } else {
            append_utf8(out, kReplacementCharacter);
        }
        at += c.length;
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Char c = decode_utf8_at(bytes, at);
        if (!c.valid) {
            return false;
        }
        at += c.length;
    }
    return true;
}

std::u32string decode_utf8_lossy(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Char c = decode_utf8_at(bytes, at);
        out.push_back(c.code_point);
        at += c.length;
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

void Utf8Check::feed(unsigned char byte) {
    if (broken_) {
        return;
    }
    if (pending_ > 0) {
        if (byte < low_ || byte > high_) {
            broken_ = true;
            return;
        }
        --pending_;
        low_ = 0x80;
        high_ = 0xBF;
        return;
    }
    const Lead lead = lead_of(byte);
    if (lead.ascii) {
        return;
    }
    if (lead.continuation_bytes == 0) {
        broken_ = true;
        return;
    }
    pending_ = lead.continuation_bytes;
    low_ = lead.first_low;
    high_ = lead.first_high;
}

}  // namespace vellomark
