/*
 * Publishes a tray icon as a StatusNotifierItem on the D-Bus session bus. create opens a
 * connection of its own, exports the item interface and a DBusMenu, then watches the watcher's
 * name; each time an owner appears the item registers its unique name. The first outcome
 * (registered, refused or no watcher) goes to the Registered callback at most once, from an idle
 * source. After that the host reads properties built from look_, update emits a signal for each
 * field that changed, and the host's method calls become click callbacks named by button.
 */
#include "shell/gtk/services/status_notifier_item.h"

#include <utility>
#include <vector>

namespace vellomark::shell::services {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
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
</node>)xml";

// How long a tray host may take to take the icon; the window goes on meanwhile.
constexpr int kRegisterTimeoutMs = 5000;

// ARGB32 in network byte order, as the protocol carries pixmaps.
GVariant* pixmaps(const std::shared_ptr<const Image>& image) {
    GVariantBuilder list;
    // A null image gives an empty list, which is also how the tooltip says it has no icon.
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
    if (image) {
        const auto& rgba = image->rgba();
        std::vector<std::uint8_t> argb(rgba.size());
        // Each pixel's alpha moves to the front: RGBA bytes 10, 20, 30, 255 become 255, 10, 20,
        // 30. The i + 3 bound skips a trailing partial pixel.
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
            argb[i] = rgba[i + 3];
            argb[i + 1] = rgba[i];
            argb[i + 2] = rgba[i + 1];
            argb[i + 3] = rgba[i + 2];
        }
        GVariant* bytes =
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
        // The @ay form takes the floating byte array as it is, and the builder takes ownership of
        // it.
        g_variant_builder_add(&list, "(ii@ay)", static_cast<int>(image->width()),
                              static_cast<int>(image->height()), bytes);
    }
    return g_variant_builder_end(&list);
}

std::unexpected<std::string> no_tray(std::string why) {
    return std::unexpected("no system tray is available: " + why);
}

}  // namespace

std::expected<std::unique_ptr<StatusNotifierItem>, std::string> StatusNotifierItem::create(
    const TrayLook& look, Callbacks callbacks, Registered registered) {
    // The same raw slot serves both blocking calls; each failure wraps it in a GErrorPtr at once,
    // so it is freed on that path.
    GError* raw = nullptr;
    // The bus daemon answers at once: only the tray host is waited for without blocking.
    const GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    if (!address) return no_tray("no D-Bus session bus (" + error_text(GErrorPtr(raw)) + ")");
    // A connection of its own: its unique name is the item's name on the bus.
    std::unique_ptr<GDBusConnection, ConnectionClose> connection(
        g_dbus_connection_new_for_address_sync(
            address.get(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &raw));
    if (!connection) {
        return no_tray("cannot connect to the D-Bus session bus (" + error_text(GErrorPtr(raw)) +
                       ")");
    }
    // The item exists before anything is exported, because the export and the name watch keep its
    // address as their user data.
    std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(look, std::move(callbacks)));
    item->connection_ = std::move(connection);
    GDBusConnection* bus = item->connection_.get();
    item->cancellable_.reset(g_cancellable_new());
    // Closing this connection must not end the whole program.
    g_dbus_connection_set_exit_on_close(bus, FALSE);

    static const GDBusInterfaceVTable vtable{
        &StatusNotifierItem::on_method, &StatusNotifierItem::on_get_property, nullptr, {}};
    auto exported = DBusExport::create(bus, kItemPath, kIntrospection, vtable, item.get());
    if (!exported) return no_tray("cannot export the tray icon (" + exported.error() + ")");
    item->item_export_ = std::move(*exported);
    auto menu = DBusMenu::create(bus, kMenuPath, look.menu, item->callbacks_.menu_activated);
    if (!menu) return no_tray("cannot export the tray menu (" + menu.error() + ")");
    item->menu_ = std::move(*menu);

    // The first answer says whether a host is there now; every later owner of the name is a tray
    // host (re)started, which knows nothing of the icon until it registers again.
    item->registered_ = std::move(registered);
    // The watch ends with the item through GId; the appeared handler runs again for every new
    // owner, not only the first.
    item->watch_ = GId<&g_bus_unwatch_name>(g_bus_watch_name_on_connection(
        bus, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE, &StatusNotifierItem::on_watcher_appeared,
        &StatusNotifierItem::on_watcher_vanished, item.get(), nullptr));
    return item;
}

void StatusNotifierItem::report_registration(std::expected<void, std::string> outcome) {
    // Without a callback, or once an outcome is held, later results are dropped, so a host that
    // restarts never reports twice.
    if (!registered_ || outcome_) return;
    outcome_ = std::move(outcome);
    // Deferred to idle so the callback, which may free the item, never runs inside a D-Bus handler
    // that still uses this item.
    report_source_ = GSourceId(g_idle_add(&StatusNotifierItem::on_report, this));
}

gboolean StatusNotifierItem::on_report(gpointer self_ptr) {
    auto& self = *static_cast<StatusNotifierItem*>(self_ptr);
    // The source ends by returning G_SOURCE_REMOVE, so its id is only dropped here, not removed a
    // second time.
    self.report_source_.forget();
    // Leaving registered_ null makes every later report_registration return early.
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
    // The call is tied to cancellable_, so an item freed while waiting gets a cancelled answer in
    // on_registered instead of being used.
    g_dbus_connection_call(connection, owner, "/StatusNotifierWatcher", kWatcher,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", name), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, kRegisterTimeoutMs, self.cancellable_.get(),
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
    const GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
    const GErrorPtr error(raw);
    // Cancelled: the item is gone, and `self_ptr` with it.
    if (!reply && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    auto& self = *static_cast<StatusNotifierItem*>(self_ptr);
    if (!reply) {
        self.report_registration(
            no_tray("the tray host refused the icon (" + error_text(error) + ")"));
        return;
    }
    self.report_registration({});
}

void StatusNotifierItem::signal(const char* name, GVariant* parameters) {
    // No destination: the signal goes to every listener on the bus.
    g_dbus_connection_emit_signal(connection_.get(), nullptr, kItemPath, kItemInterface, name,
                                  parameters, nullptr);
}

void StatusNotifierItem::update(const TrayLook& look) {
    // The new look is stored, and the old one is kept only to see which fields changed.
    const TrayLook before = std::exchange(look_, look);
    if (before.title != look.title) signal("NewTitle", nullptr);
    if (before.icon != look.icon) signal("NewIcon", nullptr);
    if (before.tooltip != look.tooltip) signal("NewToolTip", nullptr);
    if (before.visible != look.visible)
        signal("NewStatus", g_variant_new("(s)", look.visible ? "Active" : "Passive"));
    // Only a different menu is shown afresh; changes inside the same menu go through menu_changed.
    if (before.menu != look.menu) menu_->show(look.menu);
}

void StatusNotifierItem::menu_changed() { menu_->changed(); }

GVariant* StatusNotifierItem::property(std::string_view name) {
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(look_.id.c_str());
    if (name == "Title") return g_variant_new_string(look_.title.c_str());
    if (name == "Status") return g_variant_new_string(look_.visible ? "Active" : "Passive");
    // An empty icon name sends hosts to IconPixmap instead.
    if (name == "IconName") return g_variant_new_string("");
    if (name == "IconPixmap") return pixmaps(look_.icon);
    if (name == "ToolTip")
        return g_variant_new("(s@a(iiay)ss)", "", pixmaps(nullptr), look_.tooltip.c_str(), "");
    // True tells the host that a left click opens the menu, which needs both a menu and
    // menu_on_left_click.
    if (name == "ItemIsMenu") return g_variant_new_boolean(look_.menu && look_.menu_on_left_click);
    if (name == "Menu") return g_variant_new_object_path(kMenuPath);
    // An unknown name yields null, which on_get_property turns into an UnknownProperty error for
    // the host.
    return nullptr;
}

GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const char*, const char*,
                                              const char*, const char* property, GError** error,
                                              gpointer self_ptr) {
    GVariant* value = static_cast<StatusNotifierItem*>(self_ptr)->property(property);
    if (value == nullptr)
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return value;
}

void StatusNotifierItem::on_method(GDBusConnection*, const char*, const char*, const char*,
                                   const char* method, GVariant*, GDBusMethodInvocation* invocation,
                                   gpointer self_ptr) {
    // The host's clicks on the icon by the button the page hears; Scroll does nothing here.
    static constexpr std::pair<std::string_view, std::string_view> kClicks[] = {
        {"Activate", "left"},
        {"SecondaryActivate", "middle"},
        {"ContextMenu", "right"},
    };
    auto& self = *static_cast<StatusNotifierItem*>(self_ptr);
    for (const auto& [name, button] : kClicks) {
        // Scroll and any other method match no entry and do nothing, but every call still gets an
        // empty reply.
        if (name == method) self.callbacks_.clicked(button);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace vellomark::shell::services
