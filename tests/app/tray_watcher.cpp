/*
 * Runs a tray host for tests. It serves the StatusNotifierWatcher interface through BusService and
 * records each item that registers. After every registration it posts a fetch, which asks the bus
 * whether the registered names still have owners and reads the last item's properties and dbusmenu
 * layout into JSON. The D-Bus callbacks, fetch and call write their results into seen_ under
 * mutex_, and seen() copies it out. tray_hook maps the page's hook names onto construction,
 * answer_held, seen/refresh and call.
 */
#include "tray_watcher.h"

#include <algorithm>

namespace vellomark::test {
namespace {

// Introspection data for the watcher object. The handler below ignores every method but
// RegisterStatusNotifierItem.
constexpr const char* kWatcherXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)xml";

// Turns one dbusmenu node (ia{sv}av) into JSON, recursing into the children. Each child in the av
// is boxed in a variant, so it is unwrapped first. For example, (3, {"label": <"Quit">}, [])
// becomes {"id":3,"label":"Quit"}.
nlohmann::json menu_json(GVariant* layout) {
    gint32 id = 0;
    GVariant* props = nullptr;
    GVariant* children = nullptr;
    g_variant_get(layout, "(i@a{sv}@av)", &id, &props, &children);
    nlohmann::json node{{"id", id}};
    const char* label = nullptr;
    if (g_variant_lookup(props, "label", "&s", &label)) node["label"] = label;
    const char* type = nullptr;
    if (g_variant_lookup(props, "type", "&s", &type)) node["type"] = type;
    gint32 toggle = 0;
    // Only toggle-state 1 counts as checked; 0 and -1 both give false.
    if (g_variant_lookup(props, "toggle-state", "i", &toggle)) node["checked"] = toggle == 1;
    auto list = nlohmann::json::array();
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        list.push_back(menu_json(child));
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    // Leaves carry no "children" key at all, rather than an empty array.
    if (!list.empty()) node["children"] = list;
    // The @ conversions in g_variant_get hand out new references, which must be released here.
    g_variant_unref(props);
    g_variant_unref(children);
    return node;
}

}  // namespace

TrayWatcher::TrayWatcher(bool stall) {
    service_.emplace(
        "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", kWatcherXml,
        [this](const char* sender, const char* method, GVariant* parameters) {
            if (std::string_view(method) != "RegisterStatusNotifierItem") return;
            const char* name = nullptr;
            g_variant_get(parameters, "(&s)", &name);
            {
                std::lock_guard lock(mutex_);
                // Names are appended without deduplication: a name registered twice appears twice
                // and is queried twice for "live".
                seen_["items"].push_back(name);
                // Only the sender of the latest registration is kept.
                seen_["sender"] = sender;
                last_item_ = name;
            }
            // Called after the lock is released, because the fetch that refresh posts takes mutex_
            // itself.
            refresh();
        },
        stall);
    // Subscribes to LayoutUpdated from any sender and any path, passing this as the user data.
    service_->post([this](GDBusConnection* connection) {
        g_dbus_connection_signal_subscribe(
            connection, nullptr, "com.canonical.dbusmenu", "LayoutUpdated", nullptr, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const char*, const char*, const char*, const char*,
               GVariant* parameters, gpointer self) {
                guint32 revision = 0;
                gint32 parent = 0;
                // The signal carries (revision, parent id). Only the revision is kept, appended in
                // arrival order.
                g_variant_get(parameters, "(ui)", &revision, &parent);
                auto& watcher = *static_cast<TrayWatcher*>(self);
                std::lock_guard lock(watcher.mutex_);
                watcher.seen_["layout_updates"].push_back(revision);
            },
            this, nullptr);
    });
}

void TrayWatcher::fetch(GDBusConnection* connection) {
    std::string item;
    {
        std::lock_guard lock(mutex_);
        item = last_item_;
    }
    // Before any registration, fetch returns without touching seen_, so "fetches" is not counted.
    if (item.empty()) return;
    // Results gather in found and are merged at the end, so no D-Bus call runs while mutex_ is
    // held.
    nlohmann::json found;
    GVariant* owner = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", item.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr);
    gboolean present = FALSE;
    // A failed NameHasOwner call leaves present false.
    if (owner != nullptr) {
        g_variant_get(owner, "(b)", &present);
        g_variant_unref(owner);
    }
    found["present"] = present != FALSE;
    nlohmann::json items;
    {
        std::lock_guard lock(mutex_);
        // The names are copied under the lock so that the per-name bus calls below run without it.
        items = seen_["items"];
    }
    int live = 0;
    for (const auto& name : items) {
        GVariant* has = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", name.get<std::string>().c_str()), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        gboolean on_bus = FALSE;
        if (has != nullptr) {
            g_variant_get(has, "(b)", &on_bus);
            g_variant_unref(has);
        }
        live += on_bus != FALSE ? 1 : 0;
    }
    found["live"] = live;
    // Properties are only read when the name has an owner, with a 5000 ms timeout rather than the
    // default.
    GVariant* all = present ? g_dbus_connection_call_sync(
                                  connection, item.c_str(), "/StatusNotifierItem",
                                  "org.freedesktop.DBus.Properties", "GetAll",
                                  g_variant_new("(s)", "org.kde.StatusNotifierItem"), nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr)
                            : nullptr;
    if (all != nullptr) {
        // The GetAll reply is (a{sv}); child 0 is the property dictionary.
        GVariant* props = g_variant_get_child_value(all, 0);
        const char* text = nullptr;
        if (g_variant_lookup(props, "Title", "&s", &text)) found["item"]["title"] = text;
        if (g_variant_lookup(props, "Status", "&s", &text)) found["item"]["status"] = text;
        if (g_variant_lookup(props, "Id", "&s", &text)) found["item"]["id"] = text;
        if (GVariant* tip = g_variant_lookup_value(props, "ToolTip", nullptr)) {
            const char* title = nullptr;
            // ToolTip is (icon name, pixmaps, title, description); only the title is kept.
            g_variant_get(tip, "(&sa(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
            found["item"]["tooltip"] = title;
            g_variant_unref(tip);
        }
        if (GVariant* icons = g_variant_lookup_value(props, "IconPixmap", nullptr)) {
            auto list = nlohmann::json::array();
            for (gsize i = 0; i < g_variant_n_children(icons); ++i) {
                gint32 w = 0, h = 0;
                GVariant* bytes = nullptr;
                g_variant_get_child(icons, i, "(ii@ay)", &w, &h, &bytes);
                gsize size = 0;
                const auto* data =
                    static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
                // Each pixmap becomes [w, h, up to its first 8 bytes]. A 16x16 pixmap of 1024
                // bytes gives [16, 16, eight bytes]; a 3-byte one gives all 3.
                list.push_back(
                    {w, h, std::vector<std::uint8_t>(data, data + std::min<gsize>(size, 8))});
                g_variant_unref(bytes);
            }
            found["item"]["icon"] = list;
            g_variant_unref(icons);
        }
        gboolean is_menu = FALSE;
        if (g_variant_lookup(props, "ItemIsMenu", "b", &is_menu))
            found["item"]["itemIsMenu"] = is_menu != FALSE;
        g_variant_unref(props);
        g_variant_unref(all);
        // Asks for the layout under id 0 with depth -1, meaning every level, and an empty property
        // list, meaning all properties. The reply is (u(ia{sv}av)) and child 1 is the root.
        GVariant* layout = g_dbus_connection_call_sync(
            connection, item.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
            g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (layout != nullptr) {
            GVariant* root = g_variant_get_child_value(layout, 1);
            found["menu"] = menu_json(root);
            g_variant_unref(root);
            g_variant_unref(layout);
        }
    }
    std::lock_guard lock(mutex_);
    // Only the keys found this time are overwritten. If GetAll or GetLayout fails, "item" and
    // "menu" keep their values from the previous fetch.
    for (auto& [key, value] : found.items()) seen_[key] = value;
    // Counts the fetches that got past the empty-item check, starting from 0 when the key is
    // absent.
    seen_["fetches"] = seen_.value("fetches", 0) + 1;
}

// Returns a copy, so the caller reads it without holding the lock.
nlohmann::json TrayWatcher::seen() {
    std::lock_guard lock(mutex_);
    return seen_;
}

void TrayWatcher::refresh() {
    service_->post([this](GDBusConnection* connection) { fetch(connection); });
}

void TrayWatcher::call(std::string method, GVariant* parameters, bool on_menu, std::string key) {
    // Sinks a floating reference so the variant outlives this call. The posted lambda releases it
    // once the call is made.
    g_variant_ref_sink(parameters);
    service_->post([this, method, parameters, on_menu, key](GDBusConnection* connection) {
        std::string item;
        {
            std::lock_guard lock(mutex_);
            // The target is the last item at the time the lambda runs, not when call was made.
            item = last_item_;
        }
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            connection, item.c_str(), on_menu ? "/MenuBar" : "/StatusNotifierItem",
            on_menu ? "com.canonical.dbusmenu" : "org.kde.StatusNotifierItem", method.c_str(),
            parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        nlohmann::json answer;
        if (reply != nullptr) {
            gchar* text = g_variant_print(reply, FALSE);
            answer = {{"reply", text}};
            g_free(text);
            g_variant_unref(reply);
        } else {
            // "?" stands in when the call failed without a GError.
            answer = {{"error", error != nullptr ? error->message : "?"}};
        }
        if (error != nullptr) g_error_free(error);
        // Without a key, the answer is dropped.
        if (!key.empty()) {
            std::lock_guard lock(mutex_);
            seen_["answers"][key] = answer;
        }
        g_variant_unref(parameters);
    });
}

namespace {

// Builds the argument tuple for a method. Event sends (id, event, <int32 0>, 0), where id defaults
// to 0 and event to "clicked". EventGroup sends an array of such tuples. Any other method gets (0,
// 0).
GVariant* call_parameters(const std::string& method, const nlohmann::json& args) {
    if (method == "Event") {
        return g_variant_new("(isvu)", args.value("id", 0), args.value("event", "clicked").c_str(),
                             g_variant_new_int32(0), 0u);
    }
    if (method == "EventGroup") {
        GVariantBuilder events;
        g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
        // Each entry is an [id, event name] pair.
        for (const auto& event : args["events"]) {
            g_variant_builder_add(&events, "(isvu)", event[0].get<int>(),
                                  event[1].get<std::string>().c_str(), g_variant_new_int32(0), 0u);
        }
        return g_variant_new("(a(isvu))", &events);
    }
    if (method == "AboutToShow") return g_variant_new("(i)", args.value("id", 0));
    return g_variant_new("(ii)", 0, 0);
}

}  // namespace

std::optional<nlohmann::json> tray_hook(std::unique_ptr<TrayWatcher>& watcher,
                                        std::string_view name, const nlohmann::json& args) {
    if (name == "watch") {
        // The old host (if any) leaves the bus before the new one takes the name.
        watcher.reset();
        watcher = std::make_unique<TrayWatcher>(args.value("stall", false));
        return nullptr;
    }
    // answer_held and call with no watcher fall through to nullopt, like unknown names.
    if (name == "answer_held" && watcher) {
        watcher->answer_held();
        return nullptr;
    }
    if (name == "seen") {
        if (!watcher) return nlohmann::json::object();
        auto seen = watcher->seen();
        // The answer is the state from before this refresh; what it reads shows up on the next
        // "seen".
        watcher->refresh();
        return seen;
    }
    if (name == "call" && watcher) {
        const std::string method = args["method"];
        watcher->call(method, call_parameters(method, args), args.value("menu", false),
                      args.value("key", ""));
        return nullptr;
    }
    return std::nullopt;
}

}  // namespace vellomark::test
