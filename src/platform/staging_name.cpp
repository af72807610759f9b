#include "platform/staging_name.h"

#include <algorithm>
#include <cstdint>
#include <random>

namespace vellomark::platform {
namespace {

constexpr std::string_view kPrefix = ".vellomark-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kDigitCount = 16;

}  // namespace

std::string staging_name() {
    // random_device reads the system's CSPRNG (getrandom on Linux, rand_s on Windows).
    std::random_device source;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string name(kPrefix);
    for (int i = 0; i < 2; ++i) {
        std::uint64_t bits = (std::uint64_t{source()} << 32U) | source();
        for (int k = 0; k < 8; ++k, bits >>= 4U) name.push_back(kDigits[bits & 15U]);
    }
    name += kSuffix;
    return name;
}

bool is_staging_name(std::string_view name) {
    if (name.size() != kPrefix.size() + kDigitCount + kSuffix.size()) return false;
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
    const std::string_view digits = name.substr(kPrefix.size(), kDigitCount);
    return std::ranges::all_of(
        digits, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace vellomark::platform
