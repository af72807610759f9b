#include "shell/gtk/services/status_notifier_item.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <utility>

#include "shell/gtk/services/image_pixbuf.h"

namespace vellomark::shell::services {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/><arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/><arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/><arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/><arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/><arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/><arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/><arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/><arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/><arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/><arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated"><arg type="u" name="revision"/><arg type="i" name="parent"/></signal>
    <signal name="ItemActivationRequested"><arg type="i" name="id"/><arg type="u" name="timestamp"/></signal>
  </interface>
</node>)xml";

// ARGB32 in network byte order, as the protocol carries pixmaps.
GVariant* pixmaps(const std::shared_ptr<const Image>& image) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
    if (image) {
        const auto& rgba = image->rgba();
        std::vector<std::uint8_t> argb(rgba.size());
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
            argb[i] = rgba[i + 3];
            argb[i + 1] = rgba[i];
            argb[i + 2] = rgba[i + 1];
            argb[i + 3] = rgba[i + 2];
        }
        GVariant* bytes =
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
        g_variant_builder_add(&list, "(ii@ay)", static_cast<int>(image->width()),
                              static_cast<int>(image->height()), bytes);
    }
    return g_variant_builder_end(&list);
}

GVariant* png_bytes(const Image& image) {
    auto pixbuf = pixbuf_of(image);
    gchar* buffer = nullptr;
    gsize size = 0;
    if (gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", nullptr, nullptr) == FALSE)
        return nullptr;
    GVariant* png = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, buffer, size, 1);
    g_free(buffer);
    return png;
}

// dbusmenu reads "_" as the mnemonic mark; a plain underscore is written twice.
std::string menu_label(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '_') out += '_';
        out += c;
    }
    return out;
}

std::string error_text(GError* error) {
    std::string text = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return text;
}

std::unexpected<std::string> no_tray(std::string why) {
    return std::unexpected("no system tray is available: " + why);
}

GDBusNodeInfo* introspection() {
    // Parsed once: the interfaces never change while the program runs.
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    return info;
}

}  // namespace

// How long a tray host may take to take the icon; the window goes on meanwhile.
constexpr int kRegisterTimeoutMs = 5000;

std::expected<std::unique_ptr<StatusNotifierItem>, std::string> StatusNotifierItem::create(
    const TrayLook& look, Callbacks callbacks, Registered registered) {
    GError* raw = nullptr;
    // The bus daemon answers at once: only the tray host is waited for without blocking.
    GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    if (!address) return no_tray("no D-Bus session bus (" + error_text(raw) + ")");
    // A connection of its own: its unique name is the item's name on the bus.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw);
    if (connection == nullptr)
        return no_tray("cannot connect to the D-Bus session bus (" + error_text(raw) + ")");
    std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(look, std::move(callbacks)));
    item->connection_ = connection;
    item->cancellable_ = g_cancellable_new();
    g_dbus_connection_set_exit_on_close(connection, FALSE);

    static const GDBusInterfaceVTable vtable{
        &StatusNotifierItem::on_method, &StatusNotifierItem::on_get_property, nullptr, {}};
    item->item_registration_ = g_dbus_connection_register_object(
        connection, kItemPath, g_dbus_node_info_lookup_interface(introspection(), kItemInterface),
        &vtable, item.get(), nullptr, &raw);
    if (item->item_registration_ == 0)
        return no_tray("cannot export the tray icon (" + error_text(raw) + ")");
    item->menu_registration_ = g_dbus_connection_register_object(
        connection, kMenuPath, g_dbus_node_info_lookup_interface(introspection(), kMenuInterface),
        &vtable, item.get(), nullptr, &raw);
    if (item->menu_registration_ == 0)
        return no_tray("cannot export the tray menu (" + error_text(raw) + ")");
    item->number_menu();

    // The first answer says whether a host is there now; every later owner of the name is a tray
    // host (re)started, which knows nothing of the icon until it registers again.
    item->registered_ = std::move(registered);
    item->watch_ = g_bus_watch_name_on_connection(
        connection, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
        &StatusNotifierItem::on_watcher_appeared, &StatusNotifierItem::on_watcher_vanished,
        item.get(), nullptr);
    return item;
}

void StatusNotifierItem::report_registration(std::expected<void, std::string> outcome) {
    if (!registered_ || outcome_) return;
    outcome_ = std::move(outcome);
    report_source_ = g_idle_add(&StatusNotifierItem::on_report, this);
}

gboolean StatusNotifierItem::on_report(gpointer self_ptr) {
    auto& self = *static_cast<StatusNotifierItem*>(self_ptr);
    self.report_source_ = 0;
    auto registered = std::exchange(self.registered_, nullptr);
    auto outcome = std::move(*self.outcome_);
    // Last: the one told may free the item.
    registered(std::move(outcome));
    return G_SOURCE_REMOVE;
}

void StatusNotifierItem::on_watcher_appeared(GDBusConnection* connection, const char*,
                                             const char* owner, gpointer self_ptr) {
    auto& self = *static_cast<StatusNotifierItem*>(self_ptr);
    const char* name = g_dbus_connection_get_unique_name(connection);
    g_dbus_connection_call(connection, owner, "/StatusNotifierWatcher", kWatcher,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", name), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, kRegisterTimeoutMs, self.cancellable_,
                           &StatusNotifierItem::on_registered, self_ptr);
}

void StatusNotifierItem::on_watcher_vanished(GDBusConnection*, const char*, gpointer self_ptr) {
    // Only the first answer is told; a host that goes away later may come back.
    static_cast<StatusNotifierItem*>(self_ptr)->report_registration(
        no_tray("the desktop has no StatusNotifierItem host (no " + std::string(kWatcher) +
                " on the session bus)"));
}

void StatusNotifierItem::on_registered(GObject* source, GAsyncResult* result, gpointer self_ptr) {
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
    // Cancelled: the item is gone, and `self_ptr` with it.
    if (reply == nullptr && g_error_matches(raw, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_error_free(raw);
        return;
    }
    auto& self = *static_cast<StatusNotifierItem*>(self_ptr);
    if (reply == nullptr) {
        self.report_registration(
            no_tray("the tray host refused the icon (" + error_text(raw) + ")"));
        return;
    }
    g_variant_unref(reply);
    self.report_registration({});
}

StatusNotifierItem::~StatusNotifierItem() {
    if (report_source_ != 0) g_source_remove(report_source_);
    if (watch_ != 0) g_bus_unwatch_name(watch_);
    if (cancellable_ != nullptr) {
        g_cancellable_cancel(cancellable_);
        g_object_unref(cancellable_);
    }
    if (connection_ == nullptr) return;
    if (item_registration_ != 0)
        g_dbus_connection_unregister_object(connection_, item_registration_);
    if (menu_registration_ != 0)
        g_dbus_connection_unregister_object(connection_, menu_registration_);
    // Closing drops the connection's name: the watcher takes the icon away.
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
}

void StatusNotifierItem::signal(const char* interface, const char* name, GVariant* parameters) {
    g_dbus_connection_emit_signal(connection_, nullptr,
                                  interface == kMenuInterface ? kMenuPath : kItemPath, interface,
                                  name, parameters, nullptr);
}

void StatusNotifierItem::update(const TrayLook& look) {
    const TrayLook before = std::exchange(look_, look);
    if (before.title != look.title) signal(kItemInterface, "NewTitle", nullptr);
    if (before.icon != look.icon) signal(kItemInterface, "NewIcon", nullptr);
    if (before.tooltip != look.tooltip) signal(kItemInterface, "NewToolTip", nullptr);
    if (before.visible != look.visible) {
        signal(kItemInterface, "NewStatus",
               g_variant_new("(s)", look.visible ? "Active" : "Passive"));
    }
    if (before.menu != look.menu) menu_changed();
}

void StatusNotifierItem::menu_changed() {
    ++revision_;
    number_menu();
    signal(kMenuInterface, "LayoutUpdated", g_variant_new("(ui)", revision_, 0));
}

GVariant* StatusNotifierItem::item_property(std::string_view property) {
    if (property == "Category") return g_variant_new_string("ApplicationStatus");
    if (property == "Id") return g_variant_new_string(look_.id.c_str());
    if (property == "Title") return g_variant_new_string(look_.title.c_str());
    if (property == "Status") return g_variant_new_string(look_.visible ? "Active" : "Passive");
    if (property == "IconName") return g_variant_new_string("");
    if (property == "IconPixmap") return pixmaps(look_.icon);
    if (property == "ToolTip") {
        return g_variant_new("(s@a(iiay)ss)", "", pixmaps(nullptr), look_.tooltip.c_str(), "");
    }
    if (property == "ItemIsMenu")
        return g_variant_new_boolean(look_.menu && look_.menu_on_left_click);
    if (property == "Menu") return g_variant_new_object_path(kMenuPath);
    if (property == "Version") return g_variant_new_uint32(3);
    if (property == "TextDirection") return g_variant_new_string("ltr");
    if (property == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    return nullptr;
}

GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const char*, const char*,
                                              const char* interface, const char* property,
                                              GError** error, gpointer self_ptr) {
    auto& self = *static_cast<StatusNotifierItem*>(self_ptr);
    // Both interfaces have "Status"; the menu's is always "normal".
    if (std::string_view(interface) == kMenuInterface && std::string_view(property) == "Status") {
        return g_variant_new_string("normal");
    }
    GVariant* value = self.item_property(property);
    if (value == nullptr)
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return value;
}

void StatusNotifierItem::number_menu() {
    menu_ids_.clear();
    int next = 1;
    std::function<void(const std::shared_ptr<MenuNode>&, int)> visit =
        [&](const std::shared_ptr<MenuNode>& node, int id) {
            menu_ids_[id].node = node;
            for (const auto& child : node->items) {
                const int child_id = next++;
                menu_ids_[id].children.push_back(child_id);
                visit(child, child_id);
            }
        };
    if (look_.menu) visit(look_.menu, 0);
}

std::shared_ptr<MenuNode> StatusNotifierItem::menu_node(int id) const {
    const auto found = menu_ids_.find(id);
    return found != menu_ids_.end() ? found->second.node.lock() : nullptr;
}

GVariant* StatusNotifierItem::menu_properties(const MenuNode* node, int id) {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    if (id == 0 || node == nullptr) {
        g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
        return g_variant_builder_end(&props);
    }
    if (node->type == MenuType::predefined && node->predefined == "Separator") {
        g_variant_builder_add(&props, "{sv}", "type", g_variant_new_string("separator"));
        return g_variant_builder_end(&props);
    }
    g_variant_builder_add(&props, "{sv}", "label",
                          g_variant_new_string(menu_label(node->text).c_str()));
    g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(node->enabled));
    if (node->type == MenuType::check) {
        g_variant_builder_add(&props, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
        g_variant_builder_add(&props, "{sv}", "toggle-state",
                              g_variant_new_int32(node->checked ? 1 : 0));
    }
    if (node->holds_items()) {
        g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
    }
    if (node->type == MenuType::icon && node->icon) {
        if (GVariant* png = png_bytes(*node->icon))
            g_variant_builder_add(&props, "{sv}", "icon-data", png);
    }
    return g_variant_builder_end(&props);
}

GVariant* StatusNotifierItem::menu_layout(int id, int depth) {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    const auto found = menu_ids_.find(id);
    if (found != menu_ids_.end() && depth != 0) {
        for (const int child : found->second.children) {
            g_variant_builder_add(&children, "v", menu_layout(child, depth - 1));
        }
    }
    return g_variant_new("(i@a{sv}av)", id, menu_properties(menu_node(id).get(), id), &children);
}

void StatusNotifierItem::clicked(const std::shared_ptr<MenuNode>& node, std::string_view event) {
    if (event == "clicked" && node && !node->holds_items() && callbacks_.menu_activated) {
        callbacks_.menu_activated(node);
    }
}

void StatusNotifierItem::on_method(GDBusConnection*, const char*, const char*,
                                   const char* interface, const char* method_name,
                                   GVariant* parameters, GDBusMethodInvocation* invocation,
                                   gpointer self_ptr) {
    auto& self = *static_cast<StatusNotifierItem*>(self_ptr);
    const std::string_view method(method_name);
    if (std::string_view(interface) == kItemInterface) {
        if (method == "Activate") self.callbacks_.clicked("left");
        if (method == "SecondaryActivate") self.callbacks_.clicked("middle");
        if (method == "ContextMenu") self.callbacks_.clicked("right");
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    const auto unknown = [invocation](int id) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "no menu item %d", id);
    };
    if (method == "GetLayout") {
        gint32 parent = 0;
        gint32 depth = -1;
        g_variant_get(parameters, "(ii^a&s)", &parent, &depth, nullptr);
        if (parent == 0) self.revision_read_ = self.revision_;
        g_dbus_method_invocation_return_value(
            invocation,
            g_variant_new("(u@(ia{sv}av))", self.revision_, self.menu_layout(parent, depth)));
        return;
    }
    if (method == "GetGroupProperties") {
        GVariantIter* ids = nullptr;
        g_variant_get(parameters, "(ai^a&s)", &ids, nullptr);
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("a(ia{sv})"));
        gint32 id = 0;
        while (g_variant_iter_next(ids, "i", &id)) {
            if (self.knows(id) || id == 0)
                g_variant_builder_add(&list, "(i@a{sv})", id,
                                      self.menu_properties(self.menu_node(id).get(), id));
        }
        g_variant_iter_free(ids);
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&list)));
        return;
    }
    if (method == "GetProperty") {
        gint32 id = 0;
        const char* name = nullptr;
        g_variant_get(parameters, "(i&s)", &id, &name);
        GVariant* props = self.menu_properties(self.menu_node(id).get(), id);
        GVariant* value = g_variant_lookup_value(props, name, nullptr);
        g_variant_unref(g_variant_ref_sink(props));
        if (value == nullptr) {
            g_dbus_method_invocation_return_error(
                invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s", name);
            return;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
        g_variant_unref(value);
        return;
    }
    // The page hears of a click after the host has its answer: a listener may change the menu.
    if (method == "Event") {
        gint32 id = 0;
        const char* event = nullptr;
        g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
        if (!self.knows(id)) return unknown(id);
        auto node = self.menu_node(id);
        const std::string what(event);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        self.clicked(node, what);
        return;
    }
    // Hosts that speak version 3 send their events grouped: each as Event would take it. Ids not
    // found are answered; when none is found the call fails, as the protocol has it.
    if (method == "EventGroup") {
        GVariantIter* events = nullptr;
        g_variant_get(parameters, "(a(isvu))", &events);
        std::vector<std::pair<std::shared_ptr<MenuNode>, std::string>> found;
        std::vector<gint32> missing;
        gint32 id = 0;
        const char* event = nullptr;
        GVariant* data = nullptr;
        guint32 timestamp = 0;
        while (g_variant_iter_next(events, "(i&svu)", &id, &event, &data, &timestamp)) {
            if (self.knows(id)) {
                found.emplace_back(self.menu_node(id), event);
            } else {
                missing.push_back(id);
            }
            g_variant_unref(data);
        }
        g_variant_iter_free(events);
        if (found.empty() && !missing.empty()) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                                  G_DBUS_ERROR_INVALID_ARGS,
                                                  "none of the menu items in the group exists");
            return;
        }
        g_dbus_method_invocation_return_value(
            invocation,
            g_variant_new("(@ai)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, missing.data(),
                                                             missing.size(), sizeof(gint32))));
        for (const auto& [node, what] : found) self.clicked(node, what);
        return;
    }
    // The host asks before it shows a menu whether what it last read is out of date.
    if (method == "AboutToShow") {
        gint32 id = 0;
        g_variant_get(parameters, "(i)", &id);
        if (!self.knows(id)) return unknown(id);
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(b)", self.revision_read_ != self.revision_));
        return;
    }
    if (method == "AboutToShowGroup") {
        GVariantIter* ids = nullptr;
        g_variant_get(parameters, "(ai)", &ids);
        std::vector<gint32> stale;
        std::vector<gint32> missing;
        gint32 id = 0;
        while (g_variant_iter_next(ids, "i", &id)) {
            if (!self.knows(id)) {
                missing.push_back(id);
            } else if (self.revision_read_ != self.revision_) {
                stale.push_back(id);
            }
        }
        g_variant_iter_free(ids);
        g_dbus_method_invocation_return_value(
            invocation,
            g_variant_new("(@ai@ai)",
                          g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, stale.data(),
                                                    stale.size(), sizeof(gint32)),
                          g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, missing.data(),
                                                    missing.size(), sizeof(gint32))));
        return;
    }
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method_name);
}

}  // namespace vellomark::shell::services
