/// @brief The setup hook: probes the remote manager once and switches window "main" to it.
#pragma once

#include <expected>
#include <string>

#include "shell/gtk/shell_api.h"

namespace vellomark {

/// Probes the remote manager of the build settings and switches window "main" to it on 200.
/// Fails only when window "main" is absent, which ends start-up.
[[nodiscard]] std::expected<void, std::string> setup_main_window(shell::ShellApp& app);

}  // namespace vellomark
