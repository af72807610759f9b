/// @brief Where windows and the pointer are on the screen in physical pixels, exact at every
/// scale.
#pragma once

#include <gtk/gtk.h>

#include <utility>

namespace vellomark::shell::services {

/// Positions GDK gives in logical pixels lose the remainder at a scale above 1 (a window at x 291
/// is at 145 at scale 2); on X11 these ask the X server, which counts physical pixels. Elsewhere
/// the logical position times the scale.

/// The top left corner of `window`'s client area on the screen.
[[nodiscard]] std::pair<int, int> screen_origin(GdkWindow* window);
/// The top left corner of `window`'s frame (the window manager's decorations included).
[[nodiscard]] std::pair<int, int> screen_frame_origin(GdkWindow* window);
/// Where the pointer is on the screen.
[[nodiscard]] std::pair<int, int> screen_pointer(GdkDisplay* display);

}  // namespace vellomark::shell::services
