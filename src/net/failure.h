/// @brief The error texts of failed requests, in the one form the user reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellomark::net {

enum class FailureKind {
    bad_url,
    unknown_scheme,
    dns_failed,
    connection_failed,
    too_many_redirects,
    bad_status,
    bad_header,
    network_error,
};

/// What went wrong in one hop: the kind, and the detail that follows it (may be empty).
struct Failure {
    FailureKind kind{};
    std::string detail{};
};

[[nodiscard]] std::string_view kind_text(FailureKind kind);

/// "{url}: {kind}: {detail}"; the address is left out when empty, the detail when it has none.
[[nodiscard]] std::string failure_text(std::string_view url, const Failure& failure);

/// "{url}: status code {status}", then " (redirected from {first_url})" when redirects were
/// followed.
[[nodiscard]] std::string status_text(std::string_view url, int status,
                                      std::optional<std::string_view> first_url);

}  // namespace vellomark::net
