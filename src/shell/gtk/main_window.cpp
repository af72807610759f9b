/*
 * Builds the application's top-level GTK window from a WindowOptions and puts the content widget
 * inside it. Title, default size, frame, focus, centring, icon and CSS background are set at once.
 * The background fill and the removal of frame buttons need a GdkWindow, so they wait for a
 * "realize" handler that is connected after the default one and reads the same options by pointer.
 * The window is returned unshown.
 */
#include "shell/gtk/main_window.h"

#include <cstddef>
#include <string>

#include "shell/glib_ptr.h"

namespace vellomark::shell {
namespace {

// Splits 0xRRGGBB into GDK's 0–1 channels, fully opaque, and ignores any bits above the low 24.
// For example, 0x1E1E1E gives 30/255 ≈ 0.118 for red, green and blue.
GdkRGBA colour(std::uint32_t rgb) {
    return GdkRGBA{.red = ((rgb >> 16) & 0xFF) / 255.0,
                   .green = ((rgb >> 8) & 0xFF) / 255.0,
                   .blue = (rgb & 0xFF) / 255.0,
                   .alpha = 1.0};
}

// The buttons a system frame offers go by the window's functions, which only a realized window has.
void on_realize(GtkWidget* widget, gpointer data) {
    const auto& options = *static_cast<const WindowOptions*>(data);
    GdkWindow* window = gtk_widget_get_window(widget);
    if (options.background) {
        // The X server fills the window with this before any frame is drawn, so nothing light
        // shows before the page has drawn its first frame.
        const GdkRGBA dark = colour(*options.background);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_window_set_background_rgba(window, &dark);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    if (options.minimizable && options.maximizable && options.closable && options.resizable) {
        return;
    }
    // With GDK_FUNC_ALL set, the other bits name the functions taken away.
    int taken = GDK_FUNC_ALL;
    if (!options.minimizable) taken |= GDK_FUNC_MINIMIZE;
    // A window that cannot be resized cannot be maximized either, so either option takes maximize
    // away.
    if (!options.maximizable || !options.resizable) taken |= GDK_FUNC_MAXIMIZE;
    if (!options.resizable) taken |= GDK_FUNC_RESIZE;
    if (!options.closable) taken |= GDK_FUNC_CLOSE;
    gdk_window_set_functions(window, static_cast<GdkWMFunction>(taken));
}

void set_background(GtkWidget* widget, std::uint32_t rgb) {
    char css[64];
    // The mask keeps the low 24 bits and %06x pads with zeros, so 0x00ABCD becomes #00abcd.
    std::snprintf(css, sizeof css, "window { background-color: #%06x; }", rgb & 0xFFFFFFu);
    GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                   GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void set_icon(GtkWindow* window, const RgbaImageView& icon) {
    // Pixels must be tightly packed RGBA at four bytes each. A 16×16 icon needs exactly 1024
    // bytes, and any other length leaves the window with no icon.
    if (icon.pixels.size() != std::size_t{icon.width} * icon.height * 4) return;
    GBytesPtr bytes(g_bytes_new_static(icon.pixels.data(), icon.pixels.size()));
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
        static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
    gtk_window_set_icon(window, pixbuf.get());
}

}  // namespace

GtkWidget* create_main_window(const WindowOptions& options, GtkWidget* content) {
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // When GTK gives no window, the caller gets null and must check for it.
    if (widget == nullptr) return nullptr;
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, options.title.c_str());
    gtk_window_set_default_size(window, static_cast<gint>(options.width),
                                static_cast<gint>(options.height));
    gtk_window_set_resizable(window, options.resizable ? TRUE : FALSE);
    gtk_window_set_deletable(window, options.closable ? TRUE : FALSE);
    gtk_window_set_decorated(window, options.decorations ? TRUE : FALSE);
    gtk_window_set_accept_focus(window, options.focus ? TRUE : FALSE);
    if (options.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (options.icon) set_icon(window, *options.icon);
    if (options.background) set_background(widget, *options.background);
    // The options outlive the window: the shell owns both.
    g_signal_connect_after(widget, "realize", G_CALLBACK(&on_realize),
                           const_cast<WindowOptions*>(&options));
    gtk_container_add(GTK_CONTAINER(widget), content);
    return widget;
}

}  // namespace vellomark::shell
