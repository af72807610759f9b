/// @brief The setup hook: probes the remote manager once and switches window "main" to it.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/shell_api.h"

namespace vellomark {

/// Probes `remote_manager_url` (the run's REMOTE_MANAGER_URL) against `trusted_roots_pem` (the
/// run's roots; empty: the built-in set) and switches window "main" to it on 200. Fails only when
/// window "main" is absent, which ends start-up.
[[nodiscard]] std::expected<void, std::string> setup_main_window(
    shell::ShellApp& app, std::string_view remote_manager_url, std::string_view trusted_roots_pem);

}  // namespace vellomark
