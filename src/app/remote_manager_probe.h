/// @brief The start-up probe: one HEAD request to the remote manager, on 200 the window switch.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "shell/shell_api.h"

namespace vellomark {

/// Bounds the whole probe: name look-up and connection, TLS, the request, the redirects and the
/// answer's head. Start-up goes on at this limit whatever the network does.
inline constexpr std::chrono::milliseconds kProbeDeadline = std::chrono::seconds(2);

struct ProbeOptions {
    /// PEM text of the roots the server is verified against; empty: the built-in set.
    std::string_view trusted_roots_pem{};
};

/// Whether `url` answers a HEAD request with status 200 (redirects followed by the client's rule).
/// Every failure counts as "no".
[[nodiscard]] bool probe_remote_manager(std::string_view url, const ProbeOptions& options);

/// "window.location.replace('" + url + "');", the address escaped for the string literal.
[[nodiscard]] std::string navigation_script(std::string_view url);

/// Finds window "main" (its absence is the error that ends start-up), then probes `url` off the
/// main thread, the window painting meanwhile; on 200 it hands the window the script that
/// replaces the local page by `url` itself. Start-up waits for the answer up to the deadline and
/// then goes on with the local page.
[[nodiscard]] std::expected<void, std::string> switch_to_remote_manager(
    shell::ShellApp& app, std::string_view url, const ProbeOptions& options);

}  // namespace vellomark
