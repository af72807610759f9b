#include "shell/page_origin.h"

#include "shell/url_record.h"

namespace vellomark::shell {

std::optional<std::string> page_origin(std::string_view url) {
    const auto parsed = parse_url(url);
    if (!parsed || !parsed->host || parsed->host->empty()) return std::nullopt;
    std::string origin = parsed->scheme + "://" + *parsed->host;
    if (parsed->port) {
        // Appended, not ":" + ...: g++ 12 sees a false overlap in the latter.
        origin += ':';
        origin += std::to_string(*parsed->port);
    }
    return origin;
}

}  // namespace vellomark::shell
