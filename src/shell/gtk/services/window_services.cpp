/*
 * Answers the page's questions about the attached window and its web view: geometry, state flags,
 * title, theme and monitors, plus toggling maximize and the developer tools. Each query takes the
 * GtkWindow that WindowHost::window resolves from the call's label, so a label other than the
 * attached window's fails before GTK is asked. Sizes and positions come back in physical pixels.
 * GDK's logical values are multiplied by a scale factor, and values from the screen_position
 * helpers are already physical and pass with a scale of 1.
 */
#include "shell/gtk/services/gtk_services.h"
#include "shell/gtk/services/screen_position.h"

namespace vellomark::shell::services {
namespace {

// Turns logical units into physical pixels: x 100 at scale 2 gives 200.
nlohmann::json position(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }
nlohmann::json size(int width, int height, int scale) {
    return {{"width", width * scale}, {"height", height * scale}};
}

// A null monitor gives JSON null, and an unknown model gives a null name. Geometry and work area
// are scaled by the monitor's own factor, not the window's.
nlohmann::json monitor(GdkMonitor* monitor) {
    if (monitor == nullptr) return nullptr;
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle area{};
    GdkRectangle work{};
    gdk_monitor_get_geometry(monitor, &area);
    gdk_monitor_get_workarea(monitor, &work);
    const char* model = gdk_monitor_get_model(monitor);
    return {{"name", model != nullptr ? nlohmann::json(model) : nlohmann::json()},
            {"position", position(area.x, area.y, scale)},
            {"size", size(area.width, area.height, scale)},
            {"workArea",
             {{"position", position(work.x, work.y, scale)},
              {"size", size(work.width, work.height, scale)}}},
            {"scaleFactor", scale}};
}

GdkWindow* gdk_of(GtkWindow* window) { return gtk_widget_get_window(GTK_WIDGET(window)); }
int scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }
GdkDisplay* display_of(GtkWindow* window) { return gtk_widget_get_display(GTK_WIDGET(window)); }

// A query of one window: what the page asks it, and what the call says besides.
using WindowQuery = ServiceResult (*)(GtkWindow* window, const ServiceCall& call);

ServiceResult scale_factor(GtkWindow* w, const ServiceCall&) { return scale_of(w); }

// Before the window is realized there is no GdkWindow, and the answer is 0,0.
ServiceResult inner_position(GtkWindow* w, const ServiceCall&) {
    std::pair<int, int> at{0, 0};
    if (GdkWindow* gdk = gdk_of(w)) at = screen_origin(gdk);
    return position(at.first, at.second, 1);
}

ServiceResult outer_position(GtkWindow* w, const ServiceCall&) {
    std::pair<int, int> at{0, 0};
    if (GdkWindow* gdk = gdk_of(w)) at = screen_frame_origin(gdk);
    return position(at.first, at.second, 1);
}

ServiceResult inner_size(GtkWindow* w, const ServiceCall&) {
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    return size(width, height, scale_of(w));
}

// With no GdkWindow the frame stays zeroed and the size is 0x0.
ServiceResult outer_size(GtkWindow* w, const ServiceCall&) {
    GdkRectangle frame{};
    if (GdkWindow* gdk = gdk_of(w)) gdk_window_get_frame_extents(gdk, &frame);
    return size(frame.width, frame.height, scale_of(w));
}

template <GdkWindowState Flag>
ServiceResult has_state(GtkWindow* w, const ServiceCall&) {
    // A window that is not realized has no state and answers false.
    GdkWindow* gdk = gdk_of(w);
    return gdk != nullptr && (gdk_window_get_state(gdk) & Flag) != 0;
}

// A yes-or-no GTK answers about the window.
template <gboolean (*Get)(GtkWindow*)>
ServiceResult window_flag(GtkWindow* w, const ServiceCall&) {
    return Get(w) != FALSE;
}
template <gboolean (*Get)(GtkWidget*)>
ServiceResult widget_flag(GtkWindow* w, const ServiceCall&) {
    return Get(GTK_WIDGET(w)) != FALSE;
}

// Only windows with the normal type hint count as minimizable, so dialogs and other hinted windows
// answer false.
ServiceResult is_minimizable(GtkWindow* w, const ServiceCall&) {
    return gtk_window_get_type_hint(w) == GDK_WINDOW_TYPE_HINT_NORMAL;
}

ServiceResult title(GtkWindow* w, const ServiceCall&) {
    const char* text = gtk_window_get_title(w);
    return std::string(text != nullptr ? text : "");
}

ServiceResult theme(GtkWindow* w, const ServiceCall&) { return WindowHost::theme(GTK_WIDGET(w)); }

ServiceResult current_monitor(GtkWindow* w, const ServiceCall&) {
    GdkWindow* gdk = gdk_of(w);
    // An unrealized window has no monitor, and the answer is null.
    if (gdk == nullptr) return nullptr;
    return monitor(gdk_display_get_monitor_at_window(display_of(w), gdk));
}

ServiceResult primary_monitor(GtkWindow* w, const ServiceCall&) {
    GdkDisplay* display = display_of(w);
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    // X servers without a primary output name none; GDK's first monitor stands in.
    return monitor(primary != nullptr ? primary : gdk_display_get_monitor(display, 0));
}

ServiceResult available_monitors(GtkWindow* w, const ServiceCall&) {
    GdkDisplay* display = display_of(w);
    auto list = nlohmann::json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        list.push_back(monitor(gdk_display_get_monitor(display, i)));
    }
    return list;
}

// The point is tested against each monitor's rectangle, half-open, with the first match winning. A
// monitor at 1920,0 that is 1920 wide at scale 1 takes x from 1920 to 3839. A point on no monitor
// gives null.
ServiceResult monitor_from_point(GtkWindow* w, const ServiceCall& call) {
    auto x = call.args.number("x");
    if (!x) return std::unexpected(x.error());
    auto y = call.args.number("y");
    if (!y) return std::unexpected(y.error());
    GdkDisplay* display = display_of(w);
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* m = gdk_display_get_monitor(display, i);
        GdkRectangle area{};
        gdk_monitor_get_geometry(m, &area);
        const int scale = gdk_monitor_get_scale_factor(m);
        // The point is in physical pixels, as the answers are.
        if (*x >= area.x * scale && *x < (area.x + area.width) * scale && *y >= area.y * scale &&
            *y < (area.y + area.height) * scale) {
            return monitor(m);
        }
    }
    return nullptr;
}

ServiceResult cursor_position(GtkWindow* w, const ServiceCall&) {
    // The pointer comes back already in physical pixels, hence the scale of 1.
    const auto [x, y] = screen_pointer(display_of(w));
    return position(x, y, 1);
}

ServiceResult toggle_maximize(GtkWindow* w, const ServiceCall&) {
    // A window that cannot be resized is left alone. Either way the answer is null.
    if (gtk_window_get_resizable(w) == FALSE) return nullptr;
    if (gtk_window_is_maximized(w) != FALSE) {
        gtk_window_unmaximize(w);
    } else {
        gtk_window_maximize(w);
    }
    return nullptr;
}

// Each entry becomes one window service of that name.
constexpr std::pair<const char*, WindowQuery> kWindowQueries[] = {
    {"window.scale_factor", &scale_factor},
    {"window.inner_position", &inner_position},
    {"window.outer_position", &outer_position},
    {"window.inner_size", &inner_size},
    {"window.outer_size", &outer_size},
    {"window.is_fullscreen", &has_state<GDK_WINDOW_STATE_FULLSCREEN>},
    {"window.is_minimized", &has_state<GDK_WINDOW_STATE_ICONIFIED>},
    {"window.is_always_on_top", &has_state<GDK_WINDOW_STATE_ABOVE>},
    {"window.is_maximized", &window_flag<&gtk_window_is_maximized>},
    {"window.is_focused", &window_flag<&gtk_window_has_toplevel_focus>},
    {"window.is_decorated", &window_flag<&gtk_window_get_decorated>},
    // GTK offers maximizing exactly when the window may be resized.
    {"window.is_resizable", &window_flag<&gtk_window_get_resizable>},
    {"window.is_maximizable", &window_flag<&gtk_window_get_resizable>},
    {"window.is_minimizable", &is_minimizable},
    {"window.is_closable", &window_flag<&gtk_window_get_deletable>},
    {"window.is_visible", &widget_flag<&gtk_widget_get_visible>},
    {"window.is_enabled", &widget_flag<&gtk_widget_get_sensitive>},
    {"window.title", &title},
    {"window.theme", &theme},
    {"window.current_monitor", &current_monitor},
    {"window.primary_monitor", &primary_monitor},
    {"window.available_monitors", &available_monitors},
    {"window.monitor_from_point", &monitor_from_point},
    {"window.cursor_position", &cursor_position},
    {"window.internal_toggle_maximize", &toggle_maximize},
};

}  // namespace

void add_window_services(ServiceTable& table, const WindowHost& host) {
    // Lists the attached window's label, or nothing while no window is attached.
    table.add("window.list", [&host](const ServiceCall&) -> ServiceResult {
        auto list = nlohmann::json::array();
        if (host.window(host.label())) list.push_back(host.label());
        return list;
    });
    // Each query asks the window the call names (its own window when it names none).
    for (const auto& [name, query] : kWindowQueries) {
        table.add(name, [&host, query](const ServiceCall& call) -> ServiceResult {
            // Takes the label argument, else the calling window's label. A label that is not the
            // attached window's gives "window not found".
            auto label = call.args.label_or(call.window_label);
            if (!label) return std::unexpected(label.error());
            auto window = host.window(*label);
            if (!window) return std::unexpected(window.error());
            return query(*window, call);
        });
    }
}

void add_webview_services(ServiceTable& table, const WindowHost& host) {
    table.add("webview.list", [&host](const ServiceCall&) -> ServiceResult {
        auto list = nlohmann::json::array();
        if (host.web_view(host.label()))
            list.push_back({{"label", host.label()}, {"windowLabel", host.label()}});
        return list;
    });
    // Each webview service resolves its view the same way, from the label argument or the calling
    // web view's label.
    const auto add = [&](const char* name, auto query) {
        table.add(name, [&host, query](const ServiceCall& call) -> ServiceResult {
            auto label = call.args.label_or(call.webview_label);
            if (!label) return std::unexpected(label.error());
            auto view = host.web_view(*label);
            if (!view) return std::unexpected(view.error());
            return query(*view);
        });
    };
    add("webview.position", [](WebKitWebView* view) -> ServiceResult {
        GtkAllocation box{};
        // The allocation is the view's box within its parent window, scaled to physical pixels.
        gtk_widget_get_allocation(GTK_WIDGET(view), &box);
        return position(box.x, box.y, gtk_widget_get_scale_factor(GTK_WIDGET(view)));
    });
    add("webview.size", [](WebKitWebView* view) -> ServiceResult {
        GtkAllocation box{};
        gtk_widget_get_allocation(GTK_WIDGET(view), &box);
        return size(box.width, box.height, gtk_widget_get_scale_factor(GTK_WIDGET(view)));
    });
    add("webview.internal_toggle_devtools", [](WebKitWebView* view) -> ServiceResult {
        // Fails when developer extras are off. Otherwise the inspector closes when it already has
        // a web view and opens when it has none.
        if (webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)) ==
            FALSE) {
            return std::unexpected(std::string("developer tools are off in this build"));
        }
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
        if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
            webkit_web_inspector_close(inspector);
        } else {
            webkit_web_inspector_show(inspector);
        }
        return nullptr;
    });
}

}  // namespace vellomark::shell::services
