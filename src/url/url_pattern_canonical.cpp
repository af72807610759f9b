/*
 * Encoding callbacks that compile_component applies to the fixed text of each component pattern.
 * Each returns the text in the form the URL parser would produce for that component, or an error
 * string. Most defer to the scheme, host, port, path or percent-encoding helpers, while the IPv6
 * host and pathname callbacks do part of the work themselves.
 */
#include "url/url_pattern_canonical.h"

#include "common/ascii_case.h"
#include "common/hex_digit.h"
#include "url/percent_encode.h"
#include "url/url_host.h"
#include "url/url_parser.h"

namespace vellomark::url::url_pattern {

Canonical canonicalize_protocol(std::string_view value) {
    // Empty fixed text stays empty instead of being sent to canonical_scheme.
    if (value.empty()) {
        return std::string();
    }
    return canonical_scheme(value);
}

Canonical canonicalize_userinfo(std::string_view value) {
    return percent_encode(value, EncodeSet::userinfo);
}

Canonical canonicalize_hostname(std::string_view value) {
    if (value.empty()) {
        return std::string();
    }
    return parse_host(value, true);
}

// Only hex digits, brackets and colons are allowed, each lowered, so "[::ABCD]" becomes
// "[::abcd]". Any other character, such as '%' or 'g', fails the whole pattern.
Canonical canonicalize_ipv6_hostname(std::string_view value) {
    std::string result;
    for (const char c : value) {
        if (!hex_digit_value(c) && c != '[' && c != ']' && c != ':') {
            return std::unexpected("invalid IPv6 host name pattern");
        }
        result += ascii_lower(c);
    }
    return result;
}

Canonical canonicalize_port(std::string_view value) {
    const auto port = parse_port(value);
    if (!port) {
        return std::unexpected(port.error());
    }
    // parse_port gives an optional number. No number becomes "", and a number becomes its decimal
    // text, so the result compares equal to the port text that UrlPattern::matches builds.
    return *port ? std::to_string(**port) : std::string();
}

// Empty text stays empty rather than being serialized as a path.
Canonical canonicalize_pathname(std::string_view value) {
    if (value.empty()) {
        return std::string();
    }
    // A piece without its own leading "/" gets "/-" for the parse, taken off again after.
    const bool leading_slash = value.front() == '/';
    // "foo" becomes "/-foo" for serialize_path and comes back as "foo". Text that already starts
    // with '/' is serialized as it is and returned whole.
    const std::string path =
        serialize_path(leading_slash ? std::string(value) : "/-" + std::string(value), true);
    // ".." may climb over the "-", leaving "/" alone: nothing of the piece is left then (as
    // WebKit's substring from 2 gives).
    return leading_slash ? path : path.size() > 2 ? path.substr(2) : std::string();
}

Canonical canonicalize_opaque_pathname(std::string_view value) {
    return percent_encode(value, EncodeSet::c0_control);
}

Canonical canonicalize_search(std::string_view value) {
    return percent_encode(value, EncodeSet::query);
}

Canonical canonicalize_hash(std::string_view value) {
    return percent_encode(value, EncodeSet::fragment);
}

}  // namespace vellomark::url::url_pattern
