/*
 * Makes staging names from 8 random bytes, each written as two lowercase hex digits between a
 * fixed prefix and suffix. It recognises these names by their length, both ends and the digit
 * alphabet.
 */
#include "platform/staging_name.h"

#include <algorithm>
#include <array>

#include "platform/random.h"

namespace vellomark::platform {
namespace {

constexpr std::string_view kPrefix = ".vellomark-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kDigitCount = 16;

}  // namespace

std::expected<std::string, std::string> staging_name() {
    std::array<unsigned char, kDigitCount / 2> bytes{};
    if (auto drawn = random_bytes(bytes); !drawn) return std::unexpected(drawn.error());
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string name(kPrefix);
    for (const unsigned char byte : bytes) {
        // The high nibble comes first, so byte 0x3c gives "3c".
        name.push_back(kDigits[byte >> 4U]);
        name.push_back(kDigits[byte & 15U]);
    }
    name += kSuffix;
    return name;
}

bool is_staging_name(std::string_view name) {
    // Length is checked first: 11 + 16 + 4 = 31 characters, so the later checks can assume the
    // digits sit exactly between the ends.
    if (name.size() != kPrefix.size() + kDigitCount + kSuffix.size()) return false;
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
    const std::string_view digits = name.substr(kPrefix.size(), kDigitCount);
    return std::ranges::all_of(
        digits, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace vellomark::platform
