/// @brief The setup hook: probes the remote manager once and switches window "main" to it.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/shell_api.h"

namespace vellomark {

/// Probes `remote_manager_url` (the build's REMOTE_MANAGER_URL) against the built-in roots and
/// switches window "main" to it on 200. Fails only when window "main" is absent, which ends
/// start-up.
[[nodiscard]] std::expected<void, std::string> setup_main_window(
    shell::ShellApp& app, std::string_view remote_manager_url);

}  // namespace vellomark
