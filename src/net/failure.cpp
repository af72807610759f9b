/*
 * Turns a hop's failure, or an error status, into the one-line text the user reads: kind_text
 * gives each kind its title, and the other two functions put the address in front and the detail
 * or the first address after it.
 */
#include "net/failure.h"

#include <fmt/format.h>

namespace vellomark::net {

std::string_view kind_text(FailureKind kind) {
    switch (kind) {
        case FailureKind::bad_url:
            return "Bad URL";
        case FailureKind::unknown_scheme:
            return "Unknown Scheme";
        case FailureKind::dns_failed:
            return "Dns Failed";
        case FailureKind::connection_failed:
            return "Connection Failed";
        case FailureKind::too_many_redirects:
            return "Too Many Redirects";
        case FailureKind::bad_status:
            return "Bad Status";
        case FailureKind::bad_header:
            return "Bad Header";
        case FailureKind::network_error:
            return "Network Error";
    }
    // Reached only by a value outside the listed kinds, such as one cast from an integer, which
    // then reads as a general network error.
    return "Network Error";
}

std::string failure_text(std::string_view url, const Failure& failure) {
    std::string text;
    if (!url.empty()) text = fmt::format("{}: ", url);
    text += kind_text(failure.kind);
    // With an empty address and an empty detail the text is just the title, for example "Bad URL".
    if (!failure.detail.empty()) text += fmt::format(": {}", failure.detail);
    return text;
}

std::string status_text(std::string_view url, int status,
                        std::optional<std::string_view> first_url) {
    std::string text = fmt::format("{}: status code {}", url, status);
    if (first_url) text += fmt::format(" (redirected from {})", *first_url);
    return text;
}

}  // namespace vellomark::net
