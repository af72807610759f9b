/// @brief Absolute http(s) addresses: parsing, and resolving a redirect's "location" against them.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "net/curl_api.h"
#include "net/failure.h"

namespace vellomark::net {

/// An address as curl will request it: normalised, bytes outside ASCII in its path and query
/// escaped, with the scheme known to be http or https.
struct Url {
    std::string text{};     ///< the address named in texts
    std::string request{};  ///< the same without a user name or password: what is fetched
    bool https = false;
};

/// Why an address cannot be requested, and the address to name in the text (empty when the
/// text could not be parsed at all).
struct UrlFailure {
    std::string address{};
    Failure failure;
};

/// Parses an absolute address: bad_url when it cannot be parsed, unknown_scheme for a scheme other
/// than http and https.
[[nodiscard]] std::expected<Url, UrlFailure> parse_url(const CurlApi& curl, std::string_view text);

/// Resolves a "location" value against the address that sent it; an unparsable one is named
/// with the base address.
[[nodiscard]] std::expected<Url, UrlFailure> resolve_location(const CurlApi& curl, const Url& base,
                                                              std::string_view location);

}  // namespace vellomark::net
