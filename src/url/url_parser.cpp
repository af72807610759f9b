/*
 * Parses an absolute URL into a UrlRecord in one forward pass. clean_input trims and repairs the
 * text, and the scheme is read up to the first ":". Authority, path, query and fragment are then
 * cut off the front of a shrinking view in that order. Whether the scheme is special decides which
 * slashes count, how the path is treated and which set encodes the query. Hosts go to parse_host
 * and ports to parse_port, and a port equal to default_port is dropped.
 */
#include "url/url_parser.h"

#include <array>
#include <vector>

#include "common/ascii_case.h"
#include "common/utf8.h"
#include "url/percent_encode.h"
#include "url/url_host.h"

namespace vellomark::url {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_single_dot(std::string_view segment) {
    // Compared on the already path-encoded segment, case-insensitively, so "%2E" counts too, since
    // "." and "%" pass path encoding unchanged.
    return segment == "." || equal_ignoring_case(segment, "%2e");
}

bool is_double_dot(std::string_view segment) {
    return segment == ".." || equal_ignoring_case(segment, ".%2e") ||
           equal_ignoring_case(segment, "%2e.") || equal_ignoring_case(segment, "%2e%2e");
}

/// Leading and trailing C0 controls and spaces go, and tabs and newlines anywhere.
std::string clean_input(std::string_view input) {
    std::size_t first = 0;
    std::size_t last = input.size();
    // The unsigned casts keep bytes at 0x80 and above from reading as negative and being trimmed.
    while (first < last && static_cast<unsigned char>(input[first]) <= 0x20) {
        ++first;
    }
    while (last > first && static_cast<unsigned char>(input[last - 1]) <= 0x20) {
        --last;
    }
    std::string cleaned;
    for (const char c : input.substr(first, last - first)) {
        if (c != '\t' && c != '\n' && c != '\r') {
            cleaned += c;
        }
    }
    // Repairing invalid UTF-8 here means every later step sees well-formed text.
    return utf8_lossy(cleaned);
}

// Returned by parse_authority, where port stays empty when none was given or it equals the
// scheme's default.
struct Authority {
    std::string username;
    std::string password;
    std::string host;
    std::optional<std::uint16_t> port;
};

std::expected<Authority, std::string> parse_authority(std::string_view text,
                                                      std::string_view scheme, bool special) {
    Authority authority;
    std::string_view host_and_port = text;
    // The last "@" splits, so earlier ones belong to the userinfo and get encoded: "a@b@host"
    // gives username "a%40b".
    if (const auto at = text.rfind('@'); at != std::string_view::npos) {
        const std::string_view userinfo = text.substr(0, at);
        host_and_port = text.substr(at + 1);
        if (host_and_port.empty()) {
            return std::unexpected("credentials without a host");
        }
        // The first ":" divides username from password, and any later colons stay in the password
        // as "%3A".
        const auto colon = userinfo.find(':');
        authority.username = percent_encode(userinfo.substr(0, colon), EncodeSet::userinfo);
        if (colon != std::string_view::npos) {
            authority.password = percent_encode(userinfo.substr(colon + 1), EncodeSet::userinfo);
        }
    }
    std::size_t colon = std::string_view::npos;
    bool in_brackets = false;
    // Colons inside brackets belong to an IPv6 address, so the scan stops at the first colon
    // outside them.
    for (std::size_t i = 0; i < host_and_port.size() && colon == std::string_view::npos; ++i) {
        if (host_and_port[i] == '[') {
            in_brackets = true;
        } else if (host_and_port[i] == ']') {
            in_brackets = false;
        } else if (host_and_port[i] == ':' && !in_brackets) {
            colon = i;
        }
    }
    const std::string_view host_text = host_and_port.substr(0, colon);
    // Special schemes need a host, and so does any authority with a port colon, but a non-special
    // authority may otherwise be empty.
    if (host_text.empty() && (special || colon != std::string_view::npos)) {
        return std::unexpected("missing host");
    }
    if (!host_text.empty()) {
        auto host = parse_host(host_text, special);
        if (!host) {
            return std::unexpected(host.error());
        }
        authority.host = std::move(*host);
    }
    if (colon != std::string_view::npos) {
        auto port = parse_port(host_and_port.substr(colon + 1));
        if (!port) {
            return std::unexpected(port.error());
        }
        authority.port = *port == default_port(scheme) ? std::nullopt : *port;
    }
    return authority;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp" || scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    if (scheme == "ftp") {
        return 21;
    }
    return std::nullopt;
}

std::expected<std::string, std::string> canonical_scheme(std::string_view text) {
    if (text.empty() || !is_ascii_alpha(text.front())) {
        return std::unexpected("invalid scheme");
    }
    std::string scheme;
    for (const char c : text) {
        if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') {
            return std::unexpected("invalid scheme");
        }
        scheme += ascii_lower(c);
    }
    return scheme;
}

std::expected<std::optional<std::uint16_t>, std::string> parse_port(std::string_view digits) {
    if (digits.empty()) {
        return std::nullopt;
    }
    unsigned long value = 0;
    for (const char c : digits) {
        if (!is_ascii_digit(c)) {
            return std::unexpected("invalid port");
        }
        value = value * 10 + static_cast<unsigned long>(c - '0');
        // Checked after every digit, so long digit strings cannot overflow, and leading zeros are
        // allowed: "0080" is 80.
        if (value > 65535) {
            return std::unexpected("port out of range");
        }
    }
    return static_cast<std::uint16_t>(value);
}

std::string serialize_path(std::string_view input, bool special) {
    const auto is_separator = [special](char c) { return c == '/' || (special && c == '\\'); };
    std::vector<std::string> segments;
    std::size_t i = 0;
    // The leading separator is dropped because each kept segment gets a "/" put back in front.
    if (!input.empty() && is_separator(input.front())) {
        i = 1;
    } else if (input.empty() && !special) {
        return {};  // a non-special URL may have an empty path
    }
    std::string buffer;
    for (;; ++i) {
        const bool at_end = i >= input.size();
        if (at_end || is_separator(input[i])) {
            // ".." removes the previous segment but never goes past the root. At the end it leaves
            // an empty segment, as "." does, so "/a/b/.." gives "/a/".
            if (is_double_dot(buffer)) {
                if (!segments.empty()) {
                    segments.pop_back();
                }
                if (at_end) {
                    segments.emplace_back();
                }
            } else if (is_single_dot(buffer)) {
                if (at_end) {
                    segments.emplace_back();
                }
            } else {
                // Empty segments are kept, so "/a//b" stays as it is, and an empty special path
                // becomes "/".
                segments.push_back(buffer);
            }
            buffer.clear();
            if (at_end) {
                break;
            }
        } else {
            // Encodes one byte at a time, and each byte of a multi-byte character is at 0x80 or
            // above, so all of them are encoded.
            buffer += percent_encode(input.substr(i, 1), EncodeSet::path);
        }
    }
    std::string path;
    for (const std::string& segment : segments) {
        path += '/';
        path += segment;
    }
    return path;
}

std::expected<UrlRecord, std::string> parse_url(std::string_view raw) {
    const std::string input = clean_input(raw);
    const auto colon = input.find(':');
    // With no colon, or no valid scheme before it, there is no absolute URL to parse.
    if (colon == std::string::npos) {
        return std::unexpected("not an absolute URL");
    }
    auto scheme = canonical_scheme(std::string_view(input).substr(0, colon));
    if (!scheme) {
        return std::unexpected("not an absolute URL");
    }
    UrlRecord url;
    url.scheme = std::move(*scheme);
    const bool special = is_special_scheme(url.scheme);
    std::string_view rest = std::string_view(input).substr(colon + 1);
    const auto is_slash = [special](char c) { return c == '/' || (special && c == '\\'); };

    bool has_authority = false;
    if (url.scheme == "file") {
        // A file URL always has a host, empty unless one is given, and only two leading slashes
        // introduce it.
        url.host = "";
        if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
            rest.remove_prefix(2);
            has_authority = true;
        }
    } else if (special) {
        // Special schemes accept any number of slashes or backslashes, even none, so
        // "http:example.com" has host "example.com".
        while (!rest.empty() && is_slash(rest.front())) {
            rest.remove_prefix(1);
        }
        has_authority = true;
    } else if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        has_authority = true;
    }
    if (has_authority) {
        const auto end = rest.find_first_of(special ? "/\\?#" : "/?#");
        const std::string_view authority_text = rest.substr(0, end);
        rest.remove_prefix(authority_text.size());
        if (url.scheme == "file") {
            if (!authority_text.empty()) {
                // A file authority goes straight to the host parser as a special host, so an "@"
                // or ":" in it fails as a forbidden code point. "localhost" becomes the empty
                // host.
                auto host = parse_host(authority_text, true);
                if (!host) {
                    return std::unexpected(host.error());
                }
                url.host = *host == "localhost" ? "" : std::move(*host);
            }
        } else {
            auto authority = parse_authority(authority_text, url.scheme, special);
            if (!authority) {
                return std::unexpected(authority.error());
            }
            url.username = std::move(authority->username);
            url.password = std::move(authority->password);
            url.host = std::move(authority->host);
            url.port = authority->port;
        }
    }

    const auto path_end = rest.find_first_of("?#");
    const std::string_view path_text = rest.substr(0, path_end);
    // A special scheme, an authority or a leading slash makes the path hierarchical, while
    // "mailto:x@y" keeps an opaque path.
    if (special || has_authority || path_text.starts_with('/')) {
        url.path = serialize_path(path_text, special);
    } else {
        url.path = percent_encode(path_text, EncodeSet::c0_control);  // an opaque path
    }
    rest.remove_prefix(path_text.size());
    if (rest.starts_with('?')) {
        const auto query_end = rest.find('#');
        // query_end is counted from rest, which still starts with "?", hence the minus one for a
        // substring that starts at 1.
        url.query = percent_encode(
            rest.substr(
                1, query_end == std::string_view::npos ? std::string_view::npos : query_end - 1),
            special ? EncodeSet::special_query : EncodeSet::query);
        rest.remove_prefix(query_end == std::string_view::npos ? rest.size() : query_end);
    }
    if (rest.starts_with('#')) {
        // The fragment runs to the end of the input, and a "#" inside it is copied, not encoded.
        url.fragment = percent_encode(rest.substr(1), EncodeSet::fragment);
    }
    return url;
}

}  // namespace vellomark::url
