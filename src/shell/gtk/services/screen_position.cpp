/*
 * Finds screen positions in physical pixels for a window's client area, its frame and the pointer.
 * On X11 each function asks the X server: the client origin comes from translating the window's
 * (0, 0) to the root window, the frame origin subtracts the left and top extents the window
 * manager publishes, and the pointer is queried against the root window. On other backends GDK's
 * logical positions are multiplied by the scale factor of the window, or of the monitor under the
 * pointer.
 */
#include "shell/gtk/services/screen_position.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <memory>

namespace vellomark::shell::services {
namespace {

struct XFreeData {
    void operator()(unsigned char* data) const { XFree(data); }
};

// The left and top of the window manager's frame around the client area, as it announces them.
std::pair<long, long> frame_extents(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    // With only_if_exists set, None comes back when nothing has interned the atom, so no atom is
    // created and the frame counts as having no width.
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", True);
    if (extents == None) return {0, 0};
    // Offset 0 and length 4 ask for the four values left, right, top and bottom.
    const int got = XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type,
                                       &format, &count, &after, &raw);
    const std::unique_ptr<unsigned char, XFreeData> data(raw);
    // Any other answer (missing property, wrong type, fewer than four values) falls back to no
    // frame at all.
    if (got != Success || !data || type != XA_CARDINAL || format != 32 || count != 4) return {0, 0};
    // With format 32 Xlib hands back each item as a long, so the values are read as longs; index 0
    // is left and index 2 is top.
    const auto* values = reinterpret_cast<const long*>(data.get());
    return {values[0], values[2]};
}

}  // namespace

std::pair<int, int> screen_origin(GdkWindow* window) {
    if (GDK_IS_X11_WINDOW(window)) {
        Display* display = GDK_WINDOW_XDISPLAY(window);
        int x = 0, y = 0;
        Window child = None;
        XTranslateCoordinates(display, GDK_WINDOW_XID(window), DefaultRootWindow(display), 0, 0, &x,
                              &y, &child);
        return {x, y};
    }
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    const int scale = gdk_window_get_scale_factor(window);
    // A client origin at logical (145, 70) at scale 2 becomes (290, 140).
    return {x * scale, y * scale};
}

std::pair<int, int> screen_frame_origin(GdkWindow* window) {
    if (GDK_IS_X11_WINDOW(window)) {
        const auto [x, y] = screen_origin(window);
        const auto [left, top] = frame_extents(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window));
        // A client origin at (300, 140) with a left extent of 2 and a top extent of 28 gives a
        // frame origin of (298, 112).
        return {x - static_cast<int>(left), y - static_cast<int>(top)};
    }
    GdkRectangle frame{};
    gdk_window_get_frame_extents(window, &frame);
    const int scale = gdk_window_get_scale_factor(window);
    return {frame.x * scale, frame.y * scale};
}

std::pair<int, int> screen_pointer(GdkDisplay* display) {
    if (GDK_IS_X11_DISPLAY(display)) {
        Display* x_display = GDK_DISPLAY_XDISPLAY(display);
        Window root = None, child = None;
        int x = 0, y = 0, win_x = 0, win_y = 0;
        unsigned int mask = 0;
        XQueryPointer(x_display, DefaultRootWindow(x_display), &root, &child, &x, &y, &win_x,
                      &win_y, &mask);
        return {x, y};
    }
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    // With no monitor at that point the scale is taken as 1 and the logical position is returned
    // unchanged; at scale 2, logical (500, 300) becomes (1000, 600).
    const int scale = monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1;
    return {x * scale, y * scale};
}

}  // namespace vellomark::shell::services
