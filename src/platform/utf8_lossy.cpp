#include "platform/utf8_lossy.h"

#include <cstddef>

namespace vellomark::platform {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

/// How many continuation bytes a lead byte takes and the range its first one must lie in;
/// zero continuation bytes: not a lead byte.
struct Lead {
    int continuation_bytes;
    unsigned char first_low;
    unsigned char first_high;
};

Lead lead_of(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
    if (b == 0xE0) return {2, 0xA0, 0xBF};  // no overlong forms
    if (b == 0xED) return {2, 0x80, 0x9F};  // no surrogates
    if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
    if (b == 0xF0) return {3, 0x90, 0xBF};  // no overlong forms
    if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
    if (b == 0xF4) return {3, 0x80, 0x8F};  // nothing above U+10FFFF
    return {0, 0, 0};
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.push_back(bytes[i]);
            ++i;
            continue;
        }
        const Lead lead = lead_of(b);
        std::size_t j = i + 1;
        int taken = 0;
        unsigned char low = lead.first_low;
        unsigned char high = lead.first_high;
        while (taken < lead.continuation_bytes && j < bytes.size()) {
            const auto c = static_cast<unsigned char>(bytes[j]);
            if (c < low || c > high) break;
            low = 0x80;
            high = 0xBF;
            ++j;
            ++taken;
        }
        if (lead.continuation_bytes > 0 && taken == lead.continuation_bytes) {
            out.append(bytes.substr(i, j - i));
        } else {
            out.append(kReplacement);
        }
        i = j;
    }
    return out;
}

}  // namespace vellomark::platform
