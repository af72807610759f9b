/// @brief One tray icon on the desktop's StatusNotifierItem protocol: the item and its menu
/// (dbusmenu) as D-Bus objects on a session-bus connection of their own, registered with the tray's
/// watcher.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    ~StatusNotifierItem();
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

    static GVariant* on_get_property(GDBusConnection*, const char*, const char*,
                                     const char* interface, const char* property, GError** error,
                                     gpointer self);
    static void on_method(GDBusConnection*, const char*, const char*, const char* interface,
                          const char* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer self);
    static void on_watcher_appeared(GDBusConnection*, const char*, const char* owner,
                                    gpointer self);
    static void on_watcher_vanished(GDBusConnection*, const char*, gpointer self);
    static void on_registered(GObject* source, GAsyncResult* result, gpointer self);
    static gboolean on_report(gpointer self);
    GVariant* item_property(std::string_view property);
    GVariant* menu_layout(int id, int depth);
    GVariant* menu_properties(const MenuNode* node, int id);
    /// The item under a dbusmenu id, or null.
    [[nodiscard]] std::shared_ptr<MenuNode> menu_node(int id) const;
    [[nodiscard]] bool knows(int id) const { return menu_ids_.contains(id); }
    void number_menu();
    void clicked(const std::shared_ptr<MenuNode>& node, std::string_view event);
    void signal(const char* interface, const char* name, GVariant* parameters);
    void report_registration(std::expected<void, std::string> outcome);

    /// One place in the menu: an item and the ids of the items under it, in order.
    struct MenuEntry {
        std::weak_ptr<MenuNode> node;
        std::vector<int> children;
    };

    TrayLook look_;
    Callbacks callbacks_;
    Registered registered_;  ///< until the first registration has an outcome
    /// The first outcome, told from an idle source of its own: the one told may free the item.
    std::optional<std::expected<void, std::string>> outcome_;
    guint report_source_ = 0;
    GDBusConnection* connection_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    guint item_registration_ = 0;
    guint menu_registration_ = 0;
    guint watch_ = 0;
    unsigned revision_ = 1;
    /// The revision a host last read the layout at: AboutToShow tells whether it is out of date.
    unsigned revision_read_ = 0;
    /// The menu by dbusmenu id (0 is the root), numbered by place afresh for every revision, so an
    /// item held in two submenus is listed once under each.
    std::map<int, MenuEntry> menu_ids_;
};

}  // namespace vellomark::shell::services
