/// @brief A tray icon's menu as a dbusmenu object (com.canonical.dbusmenu) on the icon's D-Bus
/// connection: the tray host reads the items from it and sends the clicks back.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/services/dbus_export.h"
#include "shell/services/menu_model.h"

namespace vellomark::shell::services {

class DBusMenu {
  public:
    /// Where a picked item goes.
    using Activated = std::function<void(const std::shared_ptr<MenuNode>&)>;

    /// Exports `menu` (null: an empty menu) at `path` on `connection`, which outlives it.
    [[nodiscard]] static std::expected<std::unique_ptr<DBusMenu>, std::string> create(
        GDBusConnection* connection, const char* path, std::shared_ptr<MenuNode> menu,
        Activated activated);
    DBusMenu(const DBusMenu&) = delete;
    DBusMenu& operator=(const DBusMenu&) = delete;
    ~DBusMenu() = default;

    /// Shows `menu` instead of the menu shown.
    void show(std::shared_ptr<MenuNode> menu);
    /// The menu's items changed: the hosts hear of a new layout.
    void changed();

  private:
    DBusMenu(GDBusConnection* connection, const char* path, std::shared_ptr<MenuNode> menu,
             Activated activated)
        : connection_(connection),
          path_(path),
          menu_(std::move(menu)),
          activated_(std::move(activated)) {}

    using Method = void (DBusMenu::*)(GVariant* parameters, GDBusMethodInvocation* invocation);

    static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                     const char* property, GError** error, gpointer self);
    static void on_method(GDBusConnection*, const char*, const char*, const char*,
                          const char* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer self);
    void get_layout(GVariant* parameters, GDBusMethodInvocation* invocation);
    void get_group_properties(GVariant* parameters, GDBusMethodInvocation* invocation);
    void get_property(GVariant* parameters, GDBusMethodInvocation* invocation);
    void event(GVariant* parameters, GDBusMethodInvocation* invocation);
    void event_group(GVariant* parameters, GDBusMethodInvocation* invocation);
    void about_to_show(GVariant* parameters, GDBusMethodInvocation* invocation);
    void about_to_show_group(GVariant* parameters, GDBusMethodInvocation* invocation);

    GVariant* layout(int id, int depth);
    /// The item under a dbusmenu id, or null.
    [[nodiscard]] std::shared_ptr<MenuNode> node(int id) const;
    [[nodiscard]] bool knows(int id) const { return ids_.contains(id); }
    void number();
    void clicked(const std::shared_ptr<MenuNode>& node, std::string_view event);

    /// One place in the menu: an item and the ids of the items under it, in order.
    struct Entry {
        std::weak_ptr<MenuNode> node;
        std::vector<int> children;
    };

    GDBusConnection* connection_;
    const char* path_;
    std::shared_ptr<MenuNode> menu_;
    Activated activated_;
    DBusExport export_;
    unsigned revision_ = 1;
    /// The revision a host last read the layout at: AboutToShow tells whether it is out of date.
    unsigned revision_read_ = 0;
    /// The menu by dbusmenu id (0 is the root), numbered by place afresh for every revision, so an
    /// item held in two submenus is listed once under each.
    std::map<int, Entry> ids_;
};

}  // namespace vellomark::shell::services
