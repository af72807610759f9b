/*
 * Drives one request through its redirects. Each hop gets a fresh CurlHop that runs only until its
 * head is in. The status then decides whether to follow the location, fail with a user-facing
 * text, or hand the hop back as the response body, wrapped in GzipSource when the body is
 * gzip-encoded.
 */
#include "net/http_client.h"

#include "common/ascii_case.h"
#include "net/builtin_roots.h"
#include "net/curl_api.h"
#include "net/curl_hop.h"
#include "net/failure.h"
#include "net/gzip_source.h"
#include "net/url.h"

namespace vellomark::net {
namespace {

/// Redirects followed at most; the answer after the last of them may not be one more.
constexpr int kMaxFollowed = 4;

// The scan runs front to back, so the first header of a repeated name wins; the returned view
// points into `headers` and is valid only while that vector lives.
std::optional<std::string_view> find_header(const std::vector<Header>& headers,
                                            std::string_view name) {
    for (const Header& h : headers) {
        if (equal_ignoring_case(h.name, name)) return h.value;
    }
    return std::nullopt;
}

bool is_followed(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::optional<std::string_view> Response::header(std::string_view name) const {
    return find_header(headers, name);
}

// Without a loadable libcurl the token falls back to the bare "curl".
std::string user_agent() {
    auto curl = curl_api();
    return curl ? user_agent(**curl) : std::string("curl");
}

std::expected<Response, std::string> send_request(std::string_view address,
                                                  const RequestOptions& options) {
    // Taken once, so the deadline is one fixed instant shared by every hop rather than restarting
    // per redirect.
    const auto start = Clock::now();
    const HopSettings settings{
        .head_only = options.method == Method::head,
        .roots_pem =
            options.trusted_roots_pem.empty() ? builtin_roots_pem() : options.trusted_roots_pem,
        .connect_timeout = options.connect_timeout,
        .stall_limit = options.stall_limit,
        .deadline = options.deadline ? std::optional(start + *options.deadline) : std::nullopt,
    };
    auto curl = curl_api();
    if (!curl) {
        return std::unexpected(failure_text(address, {FailureKind::network_error, curl.error()}));
    }
    auto parsed = parse_url(**curl, address);
    if (!parsed)
        return std::unexpected(failure_text(parsed.error().address, parsed.error().failure));
    const Url first = *parsed;
    Url current = first;
    // `followed` counts the redirects already taken. Each pass declares a new `hop`, so the
    // previous transfer is destroyed before the next one starts.
    for (int followed = 0;; ++followed) {
        if (settings.deadline && Clock::now() >= *settings.deadline) {
            return std::unexpected(failure_text(current.text, deadline_failure()));
        }
        auto hop = CurlHop::start(**curl, current, settings);
        if (!hop) return std::unexpected(failure_text(current.text, hop.error()));
        if (auto head = (*hop)->wait_for_head(); !head) {
            return std::unexpected(failure_text(current.text, head.error()));
        }
        const int status = (*hop)->status();
        // With kMaxFollowed at 4, the fifth answer fails when it is a 3xx in the checked range,
        // even one that would not be followed.
        if (followed == kMaxFollowed && status >= 300 && status <= 398) {
            return std::unexpected(failure_text(
                current.text, {FailureKind::too_many_redirects, "reached max redirects (5)"}));
        }
        // A redirect status without a "location" header is not followed; it falls through and,
        // being under 400, is returned as the answer.
        if (is_followed(status)) {
            if (auto location = find_header((*hop)->headers(), "location")) {
                auto next = resolve_location(**curl, current, *location);
                if (!next) {
                    return std::unexpected(
                        failure_text(next.error().address, next.error().failure));
                }
                current = std::move(*next);
                continue;
            }
        }
        // The first address is named only when at least one redirect was followed.
        if (status >= 400) {
            return std::unexpected(status_text(
                current.text, status,
                followed > 0 ? std::optional<std::string_view>(first.text) : std::nullopt));
        }
        Response response{.status = status,
                          .url = current.text,
                          .headers = (*hop)->take_headers(),
                          .body = nullptr};
        const auto encoding = response.header("content-encoding");
        const bool gzip = encoding && (equal_ignoring_case(*encoding, "gzip") ||
                                       equal_ignoring_case(*encoding, "x-gzip"));
        // The hop itself becomes the body and keeps its transfer open; a HEAD body is never
        // wrapped, since it has nothing to decode.
        response.body = std::move(*hop);
        if (gzip && !settings.head_only) {
            response.body = std::make_unique<GzipSource>(std::move(response.body));
        }
        return response;
    }
}

}  // namespace vellomark::net
