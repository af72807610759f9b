/*
 * Builds a page's origin string from the URL parser's scheme, host and optional port, and tests a
 * URL against a list of such strings by exact text comparison.
 */
#include "shell/page_origin.h"

#include <algorithm>

#include "url/url_parser.h"

namespace vellomark::shell {

std::optional<std::string> page_origin(std::string_view url) {
    const auto parsed = url::parse_url(url);
    // An empty host counts as none, so such a URL has no origin.
    if (!parsed || !parsed->host || parsed->host->empty()) return std::nullopt;
    std::string origin = parsed->scheme + "://" + *parsed->host;
    if (parsed->port) {
        // Appended, not ":" + ...: g++ 12 sees a false overlap in the latter.
        origin += ':';
        origin += std::to_string(*parsed->port);
    }
    return origin;
}

bool has_origin_of(std::string_view url, std::span<const std::string> origins) {
    const auto origin = page_origin(url);
    return origin && std::find(origins.begin(), origins.end(), *origin) != origins.end();
}

}  // namespace vellomark::shell
