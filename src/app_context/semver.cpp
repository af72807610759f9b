/*
 * Parses semantic version text by splitting off build metadata, then a pre-release, then requiring
 * exactly three dot-separated numbers. Numbers must be non-empty, free of leading zeros and fit in
 * 64 bits; identifiers must be non-empty runs of ASCII letters, digits and '-'.
 */
#include "app_context/semver.h"

#include <charconv>

namespace vellomark {
namespace {

std::expected<std::uint64_t, std::string> number(std::string_view part, std::string_view what) {
    if (part.empty()) {
        return std::unexpected("empty string, expected a semver version");
    }
    // "0" passes, but "01" fails.
    if (part.size() > 1 && part.front() == '0') {
        return std::unexpected("invalid leading zero in " + std::string(what) + " version number");
    }
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // Rejects signs, non-digits and values above 2^64-1; a partial parse such as "1x" leaves end
    // short of the text's end.
    if (ec != std::errc{} || end != part.data() + part.size()) {
        return std::unexpected("unexpected character in " + std::string(what) + " version number");
    }
    return value;
}

bool valid_identifiers(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        // With no dot left, npos as the length takes the rest of the text.
        const auto ident = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // An empty identifier comes from "a..b" or from a leading or trailing dot.
        if (ident.empty()) {
            return false;
        }
        for (const char c : ident) {
            const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                            (c >= 'A' && c <= 'Z') || c == '-';
            if (!ok) {
                return false;
            }
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        start = dot + 1;
    }
}

}  // namespace

std::expected<SemanticVersion, std::string> parse_semver(std::string_view text) {
    SemanticVersion version;
    // E.g. "1.0.0-rc.1+build.5": build becomes "build.5" and the text "1.0.0-rc.1", then pre
    // becomes "rc.1" and the text "1.0.0". Splitting '+' first keeps a '-' in build metadata from
    // being read as a pre-release.
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        version.build = text.substr(plus + 1);
        if (!valid_identifiers(version.build)) {
            return std::unexpected("invalid build metadata");
        }
        text = text.substr(0, plus);
    }
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        version.pre = text.substr(dash + 1);
        if (!valid_identifiers(version.pre)) {
            return std::unexpected("invalid pre-release identifier");
        }
        text = text.substr(0, dash);
    }
    const auto first = text.find('.');
    const auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
    if (second == std::string_view::npos || text.find('.', second + 1) != std::string_view::npos) {
        return std::unexpected("expected major.minor.patch");
    }
    auto major = number(text.substr(0, first), "major");
    auto minor = number(text.substr(first + 1, second - first - 1), "minor");
    auto patch = number(text.substr(second + 1), "patch");
    // All three parts are parsed first, but only the first failure in major, minor, patch order is
    // reported.
    if (!major) return std::unexpected(major.error());
    if (!minor) return std::unexpected(minor.error());
    if (!patch) return std::unexpected(patch.error());
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

}  // namespace vellomark
