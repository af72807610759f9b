/// @brief The top-level window from its options: title, size, frame and buttons, icon, background.
#pragma once

#include <gtk/gtk.h>

#include "shell/shell_api.h"

namespace vellomark::shell {

/// A new top-level window holding `content`, not yet shown.
[[nodiscard]] GtkWidget* create_main_window(const WindowOptions& options, GtkWidget* content);

}  // namespace vellomark::shell
