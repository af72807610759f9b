/*
 * Binds the page services to the "main" window. attach records the window's GTK window, web view
 * and settings, and remembers its last size, position and theme. It then connects the GTK and
 * WebKit signals with this object as their data. The handlers turn native changes into events,
 * sent only when a value differs from the last one seen, both to the window's page listeners and
 * to the application's listeners. A newly committed document or the window's destruction clears
 * the bus listeners and the resources. detach disconnects everything and does nothing on a second
 * call; the destructor runs it too.
 */
#include "shell/gtk/services/window_host.h"

#include <tuple>

#include "shell/glib_ptr.h"
#include "shell/gtk/services/screen_position.h"

namespace vellomark::shell::services {

WindowHost::~WindowHost() { detach(); }

// Returns quietly while the window or its native handles are missing, so a caller may try again
// later. Once attached, further calls do nothing.
void WindowHost::attach(ShellApp& app) {
    if (window_ != nullptr) return;
    ShellWindow* found = app.find_window("main");
    if (found == nullptr) return;
    const NativeWindow native = found->native();
    if (native.window == nullptr || native.web_view == nullptr) return;
    shell_window_ = found;
    label_ = found->label();
    window_ = GTK_WINDOW(native.window);
    web_view_ = WEBKIT_WEB_VIEW(native.web_view);
    GtkWidget* widget = GTK_WIDGET(window_);
    // The GdkWindow is null until the widget is realized; the remembered position then stays 0,0.
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_))) {
        std::tie(last_x_, last_y_) = screen_origin(gdk);
    }
    gtk_window_get_size(window_, &last_width_, &last_height_);
    last_theme_ = theme(widget);
    g_signal_connect(widget, "configure-event", G_CALLBACK(&WindowHost::on_configure), this);
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(&WindowHost::on_focus), this);
    g_signal_connect(widget, "focus-out-event", G_CALLBACK(&WindowHost::on_focus), this);
    g_signal_connect(widget, "delete-event", G_CALLBACK(&WindowHost::on_delete), this);
    g_signal_connect(widget, "destroy", G_CALLBACK(&WindowHost::on_destroy), this);
    g_signal_connect(web_view_, "load-changed", G_CALLBACK(&WindowHost::on_load_changed), this);
    settings_ = gtk_widget_get_settings(widget);
    g_signal_connect(settings_, "notify::gtk-application-prefer-dark-theme",
                     G_CALLBACK(&WindowHost::on_theme), this);
    g_signal_connect(settings_, "notify::gtk-theme-name", G_CALLBACK(&WindowHost::on_theme), this);
    // Scripts that the bus sends are run in this window. detach clears the runner again.
    bus_.set_runner([this](const std::string& script) {
        if (shell_window_ != nullptr) shell_window_->evaluate_script(script);
    });
}

void WindowHost::detach() {
    if (window_ == nullptr) return;
    // Removes every handler carrying this object as data from each of the three objects, so no
    // callback can reach a freed WindowHost.
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(web_view_, this);
    g_signal_handlers_disconnect_by_data(settings_, this);
    window_ = nullptr;
    web_view_ = nullptr;
    settings_ = nullptr;
    shell_window_ = nullptr;
    bus_.set_runner({});
}

// Only the attached window's label matches; every other label, and any label while detached, is an
// error.
std::expected<GtkWindow*, std::string> WindowHost::window(std::string_view label) const {
    if (window_ == nullptr || label != label_)
        return std::unexpected("window not found: " + std::string(label));
    return window_;
}

std::expected<WebKitWebView*, std::string> WindowHost::web_view(std::string_view label) const {
    if (web_view_ == nullptr || label != label_)
        return std::unexpected("webview not found: " + std::string(label));
    return web_view_;
}

std::string WindowHost::theme(GtkWidget* widget) {
    // The colours of the theme GTK draws with, whichever way it was chosen (GTK_THEME=Adwaita:dark
    // leaves the settings saying light).
    GdkRGBA background{};
    if (gtk_style_context_lookup_color(gtk_widget_get_style_context(widget), "theme_bg_color",
                                       &background) != FALSE) {
        // Uses the Rec. 709 luma weights. A background of 0.2, 0.2, 0.2 gives 0.2, which is below
        // 0.5 and so dark.
        const double luminance =
            0.2126 * background.red + 0.7152 * background.green + 0.0722 * background.blue;
        return luminance < 0.5 ? "dark" : "light";
    }
    GtkSettings* settings = gtk_widget_get_settings(widget);
    gboolean prefer_dark = FALSE;
    gchar* raw_name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &raw_name, nullptr);
    const GCharPtr name(raw_name);
    // A theme name ending in "-dark", such as "Adwaita-dark", counts as dark even when the
    // preference flag is off.
    const bool dark_name = name && g_str_has_suffix(name.get(), "-dark");
    return prefer_dark != FALSE || dark_name ? "dark" : "light";
}

// The page copy goes only to listeners of this window's label, and the app copy goes to all app
// listeners. The bus results are ignored.
void WindowHost::emit(std::string_view event, const nlohmann::json& payload) {
    (void)bus_.emit(Audience::page, event, payload, label_);
    (void)bus_.emit(Audience::app, event, payload);
}

gboolean WindowHost::on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self_ptr) {
    auto& self = *static_cast<WindowHost*>(self_ptr);
    const int scale = gtk_widget_get_scale_factor(widget);
    // Compares logical sizes but reports physical pixels: 800x600 at scale 2 is sent as 1600x1200.
    if (event->width != self.last_width_ || event->height != self.last_height_) {
        self.last_width_ = event->width;
        self.last_height_ = event->height;
        self.emit(kResizedEvent,
                  {{"width", event->width * scale}, {"height", event->height * scale}});
    }
    // In physical pixels from the X server: the event's logical ones lose the remainder.
    const auto [x, y] = screen_origin(event->window);
    if (x != self.last_x_ || y != self.last_y_) {
        self.last_x_ = x;
        self.last_y_ = y;
        self.emit(kMovedEvent, {{"x", x}, {"y", y}});
    }
    // Returning FALSE lets GTK go on handling the configure event.
    return FALSE;
}

gboolean WindowHost::on_focus(GtkWidget*, GdkEventFocus* event, gpointer self_ptr) {
    // The payload is true when focus comes in and false when it goes out.
    static_cast<WindowHost*>(self_ptr)->emit(kFocusEvent, event->in != 0);
    return FALSE;
}

gboolean WindowHost::on_delete(GtkWidget*, GdkEvent*, gpointer self_ptr) {
    auto& self = *static_cast<WindowHost*>(self_ptr);
    self.emit(kCloseRequestedEvent, {{"label", self.label_}});
    return FALSE;  // the window closes as before
}

void WindowHost::on_destroy(GtkWidget*, gpointer self_ptr) {
    auto& self = *static_cast<WindowHost*>(self_ptr);
    // Disconnects first so no handler runs on a window being torn down, then drops what the page
    // held before telling the owner.
    self.detach();
    self.bus_.clear();
    self.resources_.clear();
    if (self.on_closed) self.on_closed();
}

void WindowHost::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
    // Only the committed stage marks a new document; the other load stages leave the page's
    // listeners and resources alone.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto& self = *static_cast<WindowHost*>(self_ptr);
    // What the page before held belonged to it: the callbacks its listeners named, and its images,
    // menus and tray icons.
    self.bus_.clear();
    self.resources_.clear();
    if (self.on_new_page) self.on_new_page();
}

void WindowHost::on_theme(GObject*, GParamSpec*, gpointer self_ptr) {
    auto& self = *static_cast<WindowHost*>(self_ptr);
    if (self.window_ == nullptr) return;
    auto now = theme(GTK_WIDGET(self.window_));
    if (now == self.last_theme_) return;
    self.last_theme_ = now;
    self.emit(kThemeEvent, now);
}

}  // namespace vellomark::shell::services
