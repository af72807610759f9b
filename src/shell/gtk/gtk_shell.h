/// @brief The desktop shell on GTK 3 and WebKitGTK 4.1: one window, its web view, the bridge, the event loop.
#pragma once

#include <expected>
#include <string>

#include "shell/gtk/shell_api.h"

namespace vellomark::shell {

/// Runs the event loop on the calling thread until the window is closed. An error is a failure to start
/// (no display, no window) or the setup hook's error, with the report's own prefix.
[[nodiscard]] std::expected<void, std::string> run_gtk_shell(ShellOptions options);

}  // namespace vellomark::shell
