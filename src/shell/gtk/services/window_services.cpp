#include "shell/gtk/services/gtk_services.h"
#include "shell/gtk/services/screen_position.h"

namespace vellomark::shell::services {
namespace {

nlohmann::json position(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }
nlohmann::json size(int width, int height, int scale) {
    return {{"width", width * scale}, {"height", height * scale}};
}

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

GdkWindowState state_of(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState{};
}

// A query of the window the call names (its own window when it names none).
template <typename Query>
ServiceHandler on_window(const WindowHost& host, Query query) {
    return [&host, query](const ServiceCall& call) -> ServiceResult {
        auto label = call.args.label_or(call.window_label);
        if (!label) return std::unexpected(label.error());
        auto window = host.window(*label);
        if (!window) return std::unexpected(window.error());
        return query(*window, call);
    };
}

}  // namespace

void add_window_services(ServiceTable& table, const WindowHost& host) {
    table.add("window.list", [&host](const ServiceCall&) -> ServiceResult {
        auto list = nlohmann::json::array();
        if (host.window(host.label())) list.push_back(host.label());
        return list;
    });
    const auto add = [&](const char* name, auto query) { table.add(name, on_window(host, query)); };
    add("window.scale_factor", [](GtkWindow* w, const ServiceCall&) -> ServiceResult {
        return gtk_widget_get_scale_factor(GTK_WIDGET(w));
    });
    add("window.inner_position", [](GtkWindow* w, const ServiceCall&) -> ServiceResult {
        std::pair<int, int> at{0, 0};
        if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) at = screen_origin(gdk);
        return position(at.first, at.second, 1);
    });
    add("window.outer_position", [](GtkWindow* w, const ServiceCall&) -> ServiceResult {
        std::pair<int, int> at{0, 0};
        if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) at = screen_frame_origin(gdk);
        return position(at.first, at.second, 1);
    });
    add("window.inner_size", [](GtkWindow* w, const ServiceCall&) -> ServiceResult {
        int width = 0, height = 0;
        gtk_window_get_size(w, &width, &height);
        return size(width, height, gtk_widget_get_scale_factor(GTK_WIDGET(w)));
    });
    add("window.outer_size", [](GtkWindow* w, const ServiceCall&) -> ServiceResult {
        GdkRectangle frame{};
        if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w)))
            gdk_window_get_frame_extents(gdk, &frame);
        return size(frame.width, frame.height, gtk_widget_get_scale_factor(GTK_WIDGET(w)));
    });
    const auto state_query = [&](const char* name, GdkWindowState flag) {
        add(name, [flag](GtkWindow* w, const ServiceCall&) -> ServiceResult {
            return (state_of(w) & flag) != 0;
        });
    };
    state_query("window.is_fullscreen", GDK_WINDOW_STATE_FULLSCREEN);
    state_query("window.is_minimized", GDK_WINDOW_STATE_ICONIFIED);
    state_query("window.is_always_on_top", GDK_WINDOW_STATE_ABOVE);
    add("window.is_maximized", [](GtkWindow* w, const ServiceCall&) -> ServiceResult {
        return gtk_window_is_maximized(w) != FALSE;
    });
    add("window.is_focused", [](GtkWindow* w, const ServiceCall&) -> ServiceResult {
        return gtk_window_has_toplevel_focus(w) != FALSE;
    });
    add("window.is_decorated", [](GtkWindow* w, const ServiceCall&) -> ServiceResult {
        return gtk_window_get_decorated(w) != FALSE;
    });
    // GTK offers maximizing exactly when the window may be resized.
    for (const char* name : {"window.is_resizable", "window.is_maximizable"}) {
        add(name, [](GtkWindow* w, const ServiceCall&) -> ServiceResult {
            return gtk_window_get_resizable(w) != FALSE;
        });
    }
    add("window.is_minimizable", [](GtkWindow* w, const ServiceCall&) -> ServiceResult {
        return gtk_window_get_type_hint(w) == GDK_WINDOW_TYPE_HINT_NORMAL;
    });
    add("window.is_closable", [](GtkWindow* w, const ServiceCall&) -> ServiceResult {
        return gtk_window_get_deletable(w) != FALSE;
    });
    add("window.is_visible", [](GtkWindow* w, const ServiceCall&) -> ServiceResult {
        return gtk_widget_get_visible(GTK_WIDGET(w)) != FALSE;
    });
    add("window.is_enabled", [](GtkWindow* w, const ServiceCall&) -> ServiceResult {
        return gtk_widget_get_sensitive(GTK_WIDGET(w)) != FALSE;
    });
    add("window.title", [](GtkWindow* w, const ServiceCall&) -> ServiceResult {
        const char* title = gtk_window_get_title(w);
        return std::string(title != nullptr ? title : "");
    });
    add("window.theme", [](GtkWindow* w, const ServiceCall&) -> ServiceResult {
        return WindowHost::theme(GTK_WIDGET(w));
    });
    add("window.current_monitor", [](GtkWindow* w, const ServiceCall&) -> ServiceResult {
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
        if (gdk == nullptr) return nullptr;
        return monitor(
            gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(w)), gdk));
    });
    add("window.primary_monitor", [](GtkWindow* w, const ServiceCall&) -> ServiceResult {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
        GdkMonitor* primary = gdk_display_get_primary_monitor(display);
        // X servers without a primary output name none; GDK's first monitor stands in.
        return monitor(primary != nullptr ? primary : gdk_display_get_monitor(display, 0));
    });
    add("window.available_monitors", [](GtkWindow* w, const ServiceCall&) -> ServiceResult {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
        auto list = nlohmann::json::array();
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            list.push_back(monitor(gdk_display_get_monitor(display, i)));
        }
        return list;
    });
    add("window.monitor_from_point", [](GtkWindow* w, const ServiceCall& call) -> ServiceResult {
        auto x = call.args.number("x");
        if (!x) return std::unexpected(x.error());
        auto y = call.args.number("y");
        if (!y) return std::unexpected(y.error());
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            GdkMonitor* m = gdk_display_get_monitor(display, i);
            GdkRectangle area{};
            gdk_monitor_get_geometry(m, &area);
            const int scale = gdk_monitor_get_scale_factor(m);
            // The point is in physical pixels, as the answers are.
            if (*x >= area.x * scale && *x < (area.x + area.width) * scale &&
                *y >= area.y * scale && *y < (area.y + area.height) * scale) {
                return monitor(m);
            }
        }
        return nullptr;
    });
    add("window.cursor_position", [](GtkWindow* w, const ServiceCall&) -> ServiceResult {
        const auto [x, y] = screen_pointer(gtk_widget_get_display(GTK_WIDGET(w)));
        return position(x, y, 1);
    });
    add("window.internal_toggle_maximize", [](GtkWindow* w, const ServiceCall&) -> ServiceResult {
        if (gtk_window_get_resizable(w) == FALSE) return nullptr;
        if (gtk_window_is_maximized(w) != FALSE) {
            gtk_window_unmaximize(w);
        } else {
            gtk_window_maximize(w);
        }
        return nullptr;
    });
}

void add_webview_services(ServiceTable& table, const WindowHost& host) {
    table.add("webview.list", [&host](const ServiceCall&) -> ServiceResult {
        auto list = nlohmann::json::array();
        if (host.web_view(host.label()))
            list.push_back({{"label", host.label()}, {"windowLabel", host.label()}});
        return list;
    });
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
        gtk_widget_get_allocation(GTK_WIDGET(view), &box);
        return position(box.x, box.y, gtk_widget_get_scale_factor(GTK_WIDGET(view)));
    });
    add("webview.size", [](WebKitWebView* view) -> ServiceResult {
        GtkAllocation box{};
        gtk_widget_get_allocation(GTK_WIDGET(view), &box);
        return size(box.width, box.height, gtk_widget_get_scale_factor(GTK_WIDGET(view)));
    });
    add("webview.internal_toggle_devtools", [](WebKitWebView* view) -> ServiceResult {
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
