/// @brief One tray icon on the desktop's StatusNotifierItem protocol: the item as a D-Bus object
/// on a session-bus connection of its own (its menu beside it), registered with the tray's watcher.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/glib_ptr.h"
#include "shell/gtk/services/dbus_export.h"
#include "shell/gtk/services/dbus_menu.h"
#include "shell/services/image.h"
#include "shell/services/menu_model.h"

namespace vellomark::shell::services {

/// What the tray shows for one icon.
struct TrayLook {
    std::string id;
    std::shared_ptr<const Image> icon;
    std::shared_ptr<MenuNode> menu;
    std::string tooltip;
    std::string title;
    bool visible = true;
    bool menu_on_left_click = true;
};

class StatusNotifierItem {
  public:
    struct Callbacks {
        std::function<void(std::string_view how)> clicked;  ///< "left", "right", "middle"
        std::function<void(const std::shared_ptr<MenuNode>&)>
            menu_activated;  ///< an item was picked
    };

    /// Where the first registration's outcome goes: whether a tray host took the icon.
    using Registered = std::function<void(std::expected<void, std::string>)>;

    /// Connects and exports the item and its menu; with no session bus, a clear error. It then
    /// registers with org.kde.StatusNotifierWatcher without waiting for it: `registered` hears
    /// the outcome (no tray host on the bus is a clear error), and whenever a new tray host takes
    /// the watcher's name later, the icon registers with it again.
    [[nodiscard]] static std::expected<std::unique_ptr<StatusNotifierItem>, std::string> create(
        const TrayLook& look, Callbacks callbacks, Registered registered);
    ~StatusNotifierItem() = default;
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    /// Shows `look` instead of what was shown: the hosts hear which parts changed.
    void update(const TrayLook& look);
    /// The menu's items changed.
    void menu_changed();
    [[nodiscard]] const TrayLook& look() const { return look_; }

  private:
    StatusNotifierItem(TrayLook look, Callbacks callbacks)
        : look_(std::move(look)), callbacks_(std::move(callbacks)) {}

    /// Closing the connection drops its name on the bus: the watcher takes the icon away.
    struct ConnectionClose {
        void operator()(GDBusConnection* connection) const {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
    };
    /// A call still under way is told the item went before the reference goes.
    struct CancelAndUnref {
        void operator()(GCancellable* cancellable) const {
            g_cancellable_cancel(cancellable);
            g_object_unref(cancellable);
        }
    };

    static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                     const char* property, GError** error, gpointer self);
    static void on_method(GDBusConnection*, const char*, const char*, const char*,
                          const char* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer self);
    static void on_watcher_appeared(GDBusConnection*, const char*, const char* owner,
                                    gpointer self);
    static void on_watcher_vanished(GDBusConnection*, const char*, gpointer self);
    static void on_registered(GObject* source, GAsyncResult* result, gpointer self);
    static gboolean on_report(gpointer self);
    GVariant* property(std::string_view name);
    void signal(const char* name, GVariant* parameters);
    void report_registration(std::expected<void, std::string> outcome);

    TrayLook look_;
    Callbacks callbacks_;
    Registered registered_;  ///< until the first registration has an outcome
    /// The first outcome, told from an idle source of its own: the one told may free the item.
    std::optional<std::expected<void, std::string>> outcome_;
    // Let go of in reverse: the report and the watch first, the connection last.
    std::unique_ptr<GDBusConnection, ConnectionClose> connection_;
    std::unique_ptr<DBusMenu> menu_;
    DBusExport item_export_;
    std::unique_ptr<GCancellable, CancelAndUnref> cancellable_;
    GId<&g_bus_unwatch_name> watch_;
    GSourceId report_source_;
};

}  // namespace vellomark::shell::services
