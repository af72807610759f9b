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

    /// Connects, exports the item and its menu and registers with org.kde.StatusNotifierWatcher.
    /// With no session bus, or no tray host on it, a clear error.
    [[nodiscard]] static std::expected<std::unique_ptr<StatusNotifierItem>, std::string> create(
        const TrayLook& look, Callbacks callbacks);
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
    GVariant* item_property(std::string_view property);
    GVariant* menu_layout(const MenuNode* node, int id, int depth);
    GVariant* menu_properties(const MenuNode* node, int id);
    void number_menu();
    void signal(const char* interface, const char* name, GVariant* parameters);

    TrayLook look_;
    Callbacks callbacks_;
    GDBusConnection* connection_ = nullptr;
    guint item_registration_ = 0;
    guint menu_registration_ = 0;
    unsigned revision_ = 1;
    /// Menu items by their dbusmenu id (0 is the root), renumbered when the layout is read.
    std::map<int, std::weak_ptr<MenuNode>> menu_ids_;
};

}  // namespace vellomark::shell::services
