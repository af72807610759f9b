/// @brief The desktop shell on GTK 3 and WebKitGTK 4.1: one window, its web view, the bridge, the
/// event loop.
#pragma once

#include <expected>
#include <string>

#include "shell/shell_api.h"

namespace vellomark::shell {

/// Runs the event loop on the calling thread until the window is closed.
[[nodiscard]] std::expected<void, ShellError> run_gtk_shell(ShellOptions options);

}  // namespace vellomark::shell
