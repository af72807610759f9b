/*
 * Parses URL hosts by their shape. Bracketed text goes through parse_ipv6 and serialize_ipv6_host,
 * and a non-special host is checked and kept as an encoded opaque string. A special host is
 * percent-decoded, lower-cased and checked, and it goes to parse_ipv4 when its last label looks
 * numeric. IPv4 parts travel as capped 64-bit values, so oversized parts fail on range instead of
 * wrapping.
 */
#include "url/url_host.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/ascii_case.h"
#include "common/hex_digit.h"
#include "url/percent_encode.h"

namespace vellomark::url {
namespace {

bool is_forbidden_host_code_point(char c) {
    // The explicit length keeps the leading NUL in the set, which a plain literal would drop by
    // ending the view before it.
    return std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17).find(c) != std::string_view::npos;
}

bool is_forbidden_domain_code_point(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Domains also refuse "%", so a host that still holds one after decoding, as from "%25" or
    // "%zz", fails.
    return is_forbidden_host_code_point(c) || byte < 0x20 || c == '%' || byte == 0x7F;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Always returns at least one part, so callers can use back(): "a..b" gives "a", "", "b", and
// empty text gives one empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

/// One part of an IPv4 address: decimal, octal ("0" prefix) or hex ("0x" prefix).
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) {
        return std::nullopt;
    }
    unsigned radix = 10;
    // A lone "0" stays decimal, "0x" with no digits parses as 0, and a digit beyond the radix, as
    // in "08", fails.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        radix = 16;
        input.remove_prefix(2);
    } else if (input.size() >= 2 && input[0] == '0') {
        radix = 8;
        input.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (const char c : input) {
        const auto digit = hex_digit_value(c);
        if (!digit || static_cast<unsigned>(*digit) >= radix) {
            return std::nullopt;
        }
        // Anything above 2^32 fails later; capping keeps the arithmetic from overflowing.
        value = std::min<std::uint64_t>(value * radix + static_cast<unsigned>(*digit), 1ULL << 40);
    }
    return value;
}

bool ends_in_a_number(std::string_view domain) {
    auto parts = split(domain, '.');
    if (parts.back().empty()) {
        if (parts.size() == 1) {
            return false;
        }
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
        return true;
    }
    // Otherwise the label counts only if it parses as octal or hex, so "0x1f" does but "com" does
    // not.
    return parse_ipv4_number(last).has_value();
}

std::expected<std::string, std::string> parse_ipv4(std::string_view input) {
    auto parts = split(input, '.');
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    if (parts.size() > 4) {
        return std::unexpected("invalid IPv4 address");
    }
    std::vector<std::uint64_t> numbers;
    for (const std::string_view part : parts) {
        const auto number = parse_ipv4_number(part);
        if (!number) {
            return std::unexpected("invalid IPv4 address");
        }
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) {
            return std::unexpected("invalid IPv4 address");
        }
    }
    // The last number fills all remaining bytes: up to 2^32 - 1 with one part, 2^16 - 1 with three
    // parts and 255 with four.
    if (numbers.back() >= (1ULL << (8 * (5 - numbers.size())))) {
        return std::unexpected("invalid IPv4 address");
    }
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) +
           "." + std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::expected<std::array<std::uint16_t, 8>, std::string> parse_ipv6(std::string_view input) {
    const auto fail = [] { return std::unexpected(std::string("invalid IPv6 address")); };
    // Pieces fill from the left, and compress records the piece index just after a "::". The
    // pieces written after it are moved to the end at the close.
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return k < input.size() ? input[k] : '\0'; };
    const auto end = [&] { return i >= input.size(); };

    if (at(i) == ':') {
        if (at(i + 1) != ':') {
            return fail();
        }
        i += 2;
        // Each "::" skips one piece, so it always stands for at least one zero piece.
        compress = ++piece;
    }
    while (!end()) {
        if (piece == 8) {
            return fail();
        }
        if (at(i) == ':') {
            if (compress) {
                return fail();
            }
            ++i;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // A piece takes at most four hex digits, and a fifth then fails below because it is
        // neither ":" nor ".".
        while (length < 4 && !end() && hex_digit_value(at(i))) {
            value = value * 16 + static_cast<unsigned>(*hex_digit_value(at(i)));
            ++i;
            ++length;
        }
        if (at(i) == '.' && !end()) {
            if (length == 0 || piece > 6) {
                return fail();
            }
            // A "." means these digits begin a dotted IPv4 tail, which needs two pieces (hence
            // piece > 6 fails), so they are reread as decimal.
            i -= length;
            int numbers_seen = 0;
            while (!end()) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(i) == '.' && numbers_seen < 4) {
                        ++i;
                    } else {
                        return fail();
                    }
                }
                if (end() || !is_digit(at(i))) {
                    return fail();
                }
                while (!end() && is_digit(at(i))) {
                    const auto number = static_cast<unsigned>(at(i) - '0');
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        return fail();
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255) {
                        return fail();
                    }
                    ++i;
                }
                // Two numbers fill one piece: "192.168" gives 192 * 0x100 + 168 = 0xC0A8.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece;
                }
            }
            if (numbers_seen != 4) {
                return fail();
            }
            break;
        }
        // A ":" that ends the text, as in "1:", fails here, while "1::" reaches the compression
        // branch instead.
        if (at(i) == ':' && !end()) {
            ++i;
            if (end()) {
                return fail();
            }
        } else if (!end()) {
            return fail();
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // Moves the pieces written after "::" to the end. For "1::2", 1 is at 0, compress is 2 and
        // 2 is at 2, so one swap puts 2 at 7, giving 1:0:0:0:0:0:0:2.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return fail();
    }
    return address;
}

// The address in brackets, as a URL's host is written.
std::string serialize_ipv6_host(const std::array<std::uint16_t, 8>& address) {
    // The first longest run of two or more zero pieces is written as "::".
    std::size_t best_start = 8;
    // Starting at 1 with a strict ">" compresses only runs of two or more and keeps the first of
    // equal runs, so 2001:db8:0:0:1:0:0:1 gives "[2001:db8::1:0:0:1]".
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && address[j] == 0) {
            ++j;
        }
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string out = "[";
    bool ignore_zero = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore_zero && address[i] == 0) {
            continue;
        }
        ignore_zero = false;
        if (i == best_start) {
            // The previous piece already wrote its ":", so only a run at the start needs both, and
            // a run at the end leaves the text ending in "::".
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        std::string piece;
        // Writes lowercase hex without leading zeros, and the empty-piece test makes a zero piece
        // print as "0".
        for (unsigned value = address[i]; value != 0 || piece.empty(); value >>= 4) {
            piece.insert(piece.begin(), kHex[value & 0xF]);
        }
        out += piece;
        if (i != 7) {
            out += ':';
        }
    }
    out += ']';
    return out;
}

}  // namespace

std::expected<std::string, std::string> parse_host(std::string_view input, bool special) {
    // The brackets must enclose the whole input, so "[" alone fails because its last character is
    // not "]".
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']') {
            return std::unexpected("invalid IPv6 address");
        }
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) {
            return std::unexpected(address.error());
        }
        return serialize_ipv6_host(*address);
    }
    if (!special) {
        for (const char c : input) {
            if (is_forbidden_host_code_point(c)) {
                return std::unexpected("forbidden host code point");
            }
        }
        return percent_encode(input, EncodeSet::c0_control);
    }
    std::string domain = percent_decode(input);
    if (domain.empty()) {
        return std::unexpected("empty host");
    }
    for (char& c : domain) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return std::unexpected("international domain names are not supported");
        }
        c = ascii_lower(c);
        if (is_forbidden_domain_code_point(c)) {
            return std::unexpected("forbidden domain code point");
        }
    }
    if (ends_in_a_number(domain)) {
        return parse_ipv4(domain);
    }
    return domain;
}

}  // namespace vellomark::url
