/*
 * Converts between native 8-bit paths and the system's UTF-16. to_wide decodes UTF-8 and turns
 * each 3-byte surrogate form back into its single unit. encode, shared by to_wtf8 and from_wide,
 * goes the other way, and the two differ only in keeping or replacing unpaired surrogates. So a
 * UTF-16 name with a lone surrogate survives to_wtf8 followed by to_wide.
 */
#include "platform/windows/wide_text.h"

#include "common/utf8.h"

namespace vellomark::platform::windows {
namespace {

bool is_high_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

/// UTF-16 to 8-bit text: pairs as their scalar values; an unpaired surrogate as U+FFFD when
/// `replace`, else as its own 3-byte form (WTF-8), which `to_wide` turns back into it.
std::string encode(std::wstring_view utf16, bool replace) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        // Going through char16_t zero-extends each unit, whatever the signedness of wchar_t.
        const auto unit = static_cast<char32_t>(static_cast<char16_t>(utf16[i]));
        if (is_high_surrogate(unit) && i + 1 < utf16.size()) {
            const auto next = static_cast<char32_t>(static_cast<char16_t>(utf16[i + 1]));
            if (is_low_surrogate(next)) {
                // Example: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        const bool lone = is_high_surrogate(unit) || is_low_surrogate(unit);
        append_utf8(out, lone && replace ? kReplacementCharacter : unit);
    }
    return out;
}

}  // namespace

std::optional<std::wstring> to_wide(std::string_view native) {
    if (native.find('\0') != std::string_view::npos) return std::nullopt;
    std::wstring wide;
    wide.reserve(native.size());
    for (std::size_t at = 0; at < native.size();) {
        // ED A0..BF 80..BF is a surrogate's 3-byte form, which WTF-8 keeps for an unpaired one.
        if (static_cast<unsigned char>(native[at]) == 0xED && at + 2 < native.size()) {
            const auto b1 = static_cast<unsigned char>(native[at + 1]);
            const auto b2 = static_cast<unsigned char>(native[at + 2]);
            if (b1 >= 0xA0 && b1 <= 0xBF && b2 >= 0x80 && b2 <= 0xBF) {
                // Example: ED A0 80 gives 0xD000 | (0x20 << 6) | 0 = 0xD800, and ED BF BF gives
                // 0xDFFF.
                wide.push_back(static_cast<wchar_t>(0xD000 | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu)));
                at += 3;
                continue;
            }
        }
        const Utf8Char c = decode_utf8_at(native, at);
        if (c.code_point >= 0x10000) {
            // A code point above the BMP splits into a pair: U+1F600 less 0x10000 is 0xF600, which
            // gives 0xD83D and 0xDE00.
            wide.push_back(static_cast<wchar_t>(0xD800 + ((c.code_point - 0x10000) >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + ((c.code_point - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(static_cast<wchar_t>(c.code_point));
        }
        at += c.length;
    }
    return wide;
}

std::string to_wtf8(std::wstring_view utf16) { return encode(utf16, false); }

std::string from_wide(std::wstring_view utf16) { return encode(utf16, true); }

}  // namespace vellomark::platform::windows
