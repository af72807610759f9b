/// @brief The setup hook: asks the remote manager once whether it answers, and switches the window to it.
#pragma once

#include <expected>
#include <string>

#include "shell/gtk/shell_api.h"

namespace vellomark {

/// Finds window "main" (its absence is an error that ends start-up); never fails otherwise.
[[nodiscard]] std::expected<void, std::string> setup_main_window(shell::ShellApp& app);

}  // namespace vellomark
