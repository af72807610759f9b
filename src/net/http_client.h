/// @brief The one HTTP client: a fresh libcurl transfer per request, our own redirect rule, the
/// body as a pull stream.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_source.h"

namespace vellomark::net {

enum class Method { get, head };

struct RequestOptions {
    Method method = Method::get;
    /// PEM text of the roots that TLS servers are verified against; empty: the built-in set.
    std::string_view trusted_roots_pem{};
    /// Bounds TLS, sending, redirects and the answer's head, from the start of the request;
    /// neither name look-up nor the connection attempt itself. Unset: no overall limit.
    std::optional<std::chrono::milliseconds> deadline{};
    /// A wait for the answer's head, or a body read, that gets no byte for this long fails.
    std::chrono::milliseconds stall_limit = std::chrono::seconds(30);
    /// Limit of the connection phase of each hop.
    std::chrono::milliseconds connect_timeout = std::chrono::seconds(30);
};

struct Header {
    std::string name{};  ///< as the server wrote it
    std::string value{};
};

struct Response {
    int status = 0;
    /// The address that gave this answer (after redirects).
    std::string url{};
    /// In the order received.
    std::vector<Header> headers{};
    /// Framing removed and gzip / x-gzip decoded; empty for HEAD. Destroying it closes the
    /// connection.
    std::unique_ptr<ByteSource> body{};

    /// The first header of that name, compared without regard to case.
    [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
};

/// Sends one request and waits for the answer's head. Redirects (301, 302, 303, 307, 308 with a
/// "location") are followed up to four times keeping the method; a status of 400 or more is an
/// error. The error is the text the user reads, e.g. "{url}: status code 404" or "{url}: Dns
/// Failed: ...".
[[nodiscard]] std::expected<Response, std::string> send_request(std::string_view url,
                                                                const RequestOptions& options = {});

/// The product token and version sent as "User-Agent": libcurl's own.
[[nodiscard]] std::string user_agent();

}  // namespace vellomark::net
