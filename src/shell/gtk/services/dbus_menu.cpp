/*
 * Serves a tray menu over D-Bus in the com.canonical.dbusmenu shape. number() turns the MenuNode
 * tree into integer ids with the root at 0, and every host call is looked up in that id map.
 * GetLayout builds the nested layout from the map, and properties() turns one node into an item's
 * property dictionary. Each change bumps the revision, renumbers the tree and emits LayoutUpdated;
 * the revision a host last read tells AboutToShow whether that host is out of date. Clicks arrive
 * through Event or EventGroup, are answered first, and reach the activated callback only for leaf
 * items.
 */
#include "shell/gtk/services/dbus_menu.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <utility>

#include "shell/gtk/services/image_pixbuf.h"

namespace vellomark::shell::services {
namespace {

constexpr const char* kInterface = "com.canonical.dbusmenu";

constexpr const char* kIntrospection = R"xml(<node>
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

GVariant* png_bytes(const Image& image) {
    auto pixbuf = pixbuf_of(image);
    gchar* raw = nullptr;
    gsize size = 0;
    const bool saved =
        gdk_pixbuf_save_to_buffer(pixbuf.get(), &raw, &size, "png", nullptr, nullptr) != FALSE;
    const GCharPtr buffer(raw);
    // A failed encode yields null and the item simply gets no icon-data. The buffer is released on
    // either path.
    if (!saved) return nullptr;
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, buffer.get(), size, 1);
}

// dbusmenu reads "_" as the mnemonic mark; a plain underscore is written twice.
std::string menu_label(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Save_As becomes Save__As, so the host shows the underscore and makes no mnemonic.
        if (c == '_') out += '_';
        out += c;
    }
    return out;
}

GVariant* properties(const MenuNode* node, int id) {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    // The root, and any id without a live node, only says that it opens a submenu.
    if (id == 0 || node == nullptr) {
        g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
        return g_variant_builder_end(&props);
    }
    // A separator carries only its type, with no label, enabled state or icon.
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

GVariant* int_list(const std::vector<gint32>& ids) {
    return g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, ids.data(), ids.size(), sizeof(gint32));
}

void no_item(GDBusMethodInvocation* invocation, int id) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "no menu item %d", id);
}

}  // namespace

std::expected<std::unique_ptr<DBusMenu>, std::string> DBusMenu::create(
    GDBusConnection* connection, const char* path, std::shared_ptr<MenuNode> menu,
    Activated activated) {
    // The object is heap-allocated so the pointer handed to the export as user data stays the same
    // when the unique_ptr moves to the caller.
    std::unique_ptr<DBusMenu> exported(
        new DBusMenu(connection, path, std::move(menu), std::move(activated)));
    // The tree is numbered before the export, so a host that calls at once already finds the ids.
    exported->number();
    // The table is static so it lives as long as the program. set_property is null because every
    // property in the introspection is read-only.
    static const GDBusInterfaceVTable vtable{
        &DBusMenu::on_method, &DBusMenu::on_get_property, nullptr, {}};
    auto registered = DBusExport::create(connection, path, kIntrospection, vtable, exported.get());
    if (!registered) return std::unexpected(registered.error());
    // The export is stored inside the object, so destroying the DBusMenu unregisters it.
    exported->export_ = std::move(*registered);
    return exported;
}

void DBusMenu::show(std::shared_ptr<MenuNode> menu) {
    menu_ = std::move(menu);
    changed();
}

void DBusMenu::changed() {
    // The revision is bumped first so the signal carries the new value; parent 0 tells hosts the
    // whole tree changed.
    ++revision_;
    number();
    g_dbus_connection_emit_signal(connection_, nullptr, path_, kInterface, "LayoutUpdated",
                                  g_variant_new("(ui)", revision_, 0), nullptr);
}

GVariant* DBusMenu::on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                    const char* property, GError** error, gpointer) {
    const std::string_view name(property);
    if (name == "Version") return g_variant_new_uint32(3);
    if (name == "TextDirection") return g_variant_new_string("ltr");
    if (name == "Status") return g_variant_new_string("normal");
    if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

void DBusMenu::on_method(GDBusConnection*, const char*, const char*, const char*,
                         const char* method, GVariant* parameters,
                         GDBusMethodInvocation* invocation, gpointer self) {
    static constexpr std::pair<std::string_view, Method> kMethods[] = {
        {"GetLayout", &DBusMenu::get_layout},
        {"GetGroupProperties", &DBusMenu::get_group_properties},
        {"GetProperty", &DBusMenu::get_property},
        {"Event", &DBusMenu::event},
        {"EventGroup", &DBusMenu::event_group},
        {"AboutToShow", &DBusMenu::about_to_show},
        {"AboutToShowGroup", &DBusMenu::about_to_show_group},
    };
    for (const auto& [name, run] : kMethods) {
        // A linear search over the seven names finds the method, which is then called on the
        // object passed as user data.
        if (name == method) return (static_cast<DBusMenu*>(self)->*run)(parameters, invocation);
    }
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
}

void DBusMenu::get_layout(GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 parent = 0;
    gint32 depth = -1;
    // The requested property names are skipped, so each item always gets its full set. A depth of
    // -1 never reaches 0 by decrementing, so the whole subtree is sent.
    g_variant_get(parameters, "(ii^a&s)", &parent, &depth, nullptr);
    // Only a read of the whole tree updates revision_read_; reading a subtree leaves it as it was.
    if (parent == 0) revision_read_ = revision_;
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", revision_, layout(parent, depth)));
}

void DBusMenu::get_group_properties(GVariant* parameters, GDBusMethodInvocation* invocation) {
    GVariantIter* raw = nullptr;
    g_variant_get(parameters, "(ai^a&s)", &raw, nullptr);
    const GVariantIterPtr ids(raw);
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(ia{sv})"));
    gint32 id = 0;
    while (g_variant_iter_next(ids.get(), "i", &id)) {
        // Unknown ids are left out rather than failing the call. Id 0 is always answered, even
        // when there is no menu.
        if (knows(id) || id == 0)
            g_variant_builder_add(&list, "(i@a{sv})", id, properties(node(id).get(), id));
    }
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&list)));
}

void DBusMenu::get_property(GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 id = 0;
    const char* name = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &name);
    // properties() returns a floating variant, and ref_sink gives the holder ownership so it is
    // freed. An id not in the map has no node and gets the root's dictionary.
    const GVariantPtr props(g_variant_ref_sink(properties(node(id).get(), id)));
    const GVariantPtr value(g_variant_lookup_value(props.get(), name, nullptr));
    // Asking for a property the item does not carry, such as toggle-state on a plain item, is an
    // error.
    if (!value) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "no property %s", name);
        return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value.get()));
}

// The page hears of a click after the host has its answer: a listener may change the menu.
void DBusMenu::event(GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 id = 0;
    const char* event = nullptr;
    g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
    // An unknown id fails the call and nothing is activated.
    if (!knows(id)) return no_item(invocation, id);
    auto picked = node(id);
    const std::string what(event);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    clicked(picked, what);
}

// Hosts that speak version 3 send their events grouped: each as Event would take it. Ids not
// found are answered; when none is found the call fails, as the protocol has it.
void DBusMenu::event_group(GVariant* parameters, GDBusMethodInvocation* invocation) {
    GVariantIter* raw = nullptr;
    g_variant_get(parameters, "(a(isvu))", &raw);
    const GVariantIterPtr events(raw);
    std::vector<std::pair<std::shared_ptr<MenuNode>, std::string>> found;
    std::vector<gint32> missing;
    gint32 id = 0;
    const char* event = nullptr;
    GVariant* data = nullptr;
    guint32 timestamp = 0;
    // Each data variant comes as a new reference and is released at once through owned_data; only
    // the id and the event name are kept.
    while (g_variant_iter_next(events.get(), "(i&svu)", &id, &event, &data, &timestamp)) {
        const GVariantPtr owned_data(data);
        if (knows(id)) {
            found.emplace_back(node(id), event);
        } else {
            missing.push_back(id);
        }
    }
    // Take ids 3 and 99 where only 3 is known: the reply is [99] and item 3 is clicked. With only
    // 99 the call fails, and an empty group gets an empty reply.
    if (found.empty() && !missing.empty()) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "none of the menu items in the group exists");
        return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", int_list(missing)));
    for (const auto& [picked, what] : found) clicked(picked, what);
}

// The host asks before it shows a menu whether what it last read is out of date.
void DBusMenu::about_to_show(GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 id = 0;
    g_variant_get(parameters, "(i)", &id);
    if (!knows(id)) return no_item(invocation, id);
    // This starts out true, because revision_ is 1 and revision_read_ is 0 until a host reads the
    // root layout.
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(b)", revision_read_ != revision_));
}

void DBusMenu::about_to_show_group(GVariant* parameters, GDBusMethodInvocation* invocation) {
    GVariantIter* raw = nullptr;
    g_variant_get(parameters, "(ai)", &raw);
    const GVariantIterPtr ids(raw);
    std::vector<gint32> stale;
    std::vector<gint32> missing;
    gint32 id = 0;
    while (g_variant_iter_next(ids.get(), "i", &id)) {
        if (!knows(id)) {
            missing.push_back(id);
        } else if (revision_read_ != revision_) {
            stale.push_back(id);
        }
    }
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", int_list(stale), int_list(missing)));
}

void DBusMenu::number() {
    ids_.clear();
    // Ids are given in depth-first preorder. A root holding A, with child B, and then C gives A=1,
    // B=2, C=3. The same node under two parents gets two ids.
    int next = 1;
    // A std::function lets the lambda call itself. next is captured by reference so numbering
    // carries on across branches.
    std::function<void(const std::shared_ptr<MenuNode>&, int)> visit =
        [&](const std::shared_ptr<MenuNode>& at, int id) {
            ids_[id].node = at;
            for (const auto& child : at->items) {
                const int child_id = next++;
                ids_[id].children.push_back(child_id);
                visit(child, child_id);
            }
        };
    // With no menu the map stays empty, so knows() rejects even id 0.
    if (menu_) visit(menu_, 0);
}

std::shared_ptr<MenuNode> DBusMenu::node(int id) const {
    const auto found = ids_.find(id);
    // Entries hold weak pointers, so an item dropped from the tree since the last numbering reads
    // as null.
    return found != ids_.end() ? found->second.node.lock() : nullptr;
}

GVariant* DBusMenu::layout(int id, int depth) {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    const auto found = ids_.find(id);
    // Depth 0 returns the item without children. An unknown id gives an empty child list with the
    // root's properties.
    if (found != ids_.end() && depth != 0) {
        for (const int child : found->second.children) {
            g_variant_builder_add(&children, "v", layout(child, depth - 1));
        }
    }
    return g_variant_new("(i@a{sv}av)", id, properties(node(id).get(), id), &children);
}

void DBusMenu::clicked(const std::shared_ptr<MenuNode>& picked, std::string_view event) {
    // Only a "clicked" event on a live leaf fires the callback; other events and items holding
    // submenus do nothing.
    if (event == "clicked" && picked && !picked->holds_items() && activated_) activated_(picked);
}

}  // namespace vellomark::shell::services
