// The tray-icon service: icons on the desktop's tray, held by id like every page resource.
#include <map>

#include "shell/gtk/services/gtk_menus.h"
#include "shell/gtk/services/gtk_services.h"
#include "shell/gtk/services/status_notifier_item.h"
#include "shell/services/path_rules.h"

namespace vellomark::shell::services {
namespace {

/// Sent to the page's listeners when the user clicks a tray icon: {id, button}.
constexpr std::string_view kTrayEvent = "tray:clicked";

// One tray icon as a page resource. look mirrors what the item shows. item is null until
// StatusNotifierItem::create succeeds and is reset by tray.remove_by_id, so the setter services
// update the tray only while it is there.
class TrayIcon final : public Resource {
  public:
    [[nodiscard]] const char* kind() const override { return "tray icon"; }
    TrayLook look;
    std::string temp_dir;
    bool icon_as_template = false;
    std::unique_ptr<StatusNotifierItem> item;
};

// Shared by every tray service through one shared_ptr. by_id holds weak pointers, so the resource
// table alone keeps icons alive, and an entry whose icon was closed counts as free.
struct TrayState {
    ResourceTable& resources;
    GtkMenus& menus;
    EventBus& bus;
    std::map<std::string, std::weak_ptr<TrayIcon>, std::less<>> by_id;
};

using Setter =
    std::function<std::expected<void, std::string>(TrayIcon&, const ServiceArgs&, TrayState&)>;

// A missing key gives null, so the icon is cleared. A given key must name an Image resource, and
// any error from the id or the lookup is passed on unchanged.
std::expected<std::shared_ptr<const Image>, std::string> image_arg(const ServiceArgs& args,
                                                                   std::string_view key,
                                                                   const ResourceTable& resources) {
    if (!args.has(key)) return nullptr;
    auto rid = args.resource(key);
    if (!rid) return std::unexpected(rid.error());
    auto image = resources.get<Image>(*rid, "image");
    if (!image) return std::unexpected(image.error());
    return std::shared_ptr<const Image>(*image);
}

// Works like image_arg, except that the node must hold items. A failed lookup is returned as it
// is.
std::expected<std::shared_ptr<MenuNode>, std::string> menu_arg(const ServiceArgs& args,
                                                               std::string_view key,
                                                               const ResourceTable& resources) {
    if (!args.has(key)) return nullptr;
    auto rid = args.resource(key);
    if (!rid) return std::unexpected(rid.error());
    auto menu = resources.get<MenuNode>(*rid, "menu");
    // Only a node that holds items is a menu. If rid 7 names a lone entry, the answer is "resource
    // id 7 is a menu item, not a menu".
    if (menu && !(*menu)->holds_items())
        return std::unexpected("resource id " + std::to_string(*rid) +
                               " is a menu item, not a menu");
    return menu;
}

// Each setter reads its own key (a flag must be given; an icon, menu or text may be null to clear
// it); tray.new applies those that are given.
// A flag that must be given, stored where `field` says.
Setter flag(const char* key, bool& (*field)(TrayIcon&)) {
    return [key, field](TrayIcon& t, const ServiceArgs& a,
                        TrayState&) -> std::expected<void, std::string> {
        // The key is required. On a read error the field is left untouched, so a failed call
        // changes nothing.
        auto value = a.boolean(key);
        if (!value) return std::unexpected(value.error());
        field(t) = *value;
        return {};
    };
}

// A text that null (or leaving it out) clears.
Setter text(const char* key, std::string& (*field)(TrayIcon&)) {
    return [key, field](TrayIcon& t, const ServiceArgs& a,
                        TrayState&) -> std::expected<void, std::string> {
        auto value = a.optional_text(key);
        if (!value) return std::unexpected(value.error());
        // Null and a missing key both store the empty string, so to the item a cleared text and ""
        // are the same.
        field(t) = value->value_or("");
        return {};
    };
}

// Built once, on the first call, as a function-local static. It maps each service name to the
// argument key that triggers it and to its setter. std::map walks the entries in name order, so
// tray.new applies setters alphabetically and stops at the first one that fails.
const std::map<std::string, std::pair<const char*, Setter>>& setters() {
    static const std::map<std::string, std::pair<const char*, Setter>> table{
        {"tray.set_icon",
         {"icon",
          [](TrayIcon& t, const ServiceArgs& a, TrayState& s) -> std::expected<void, std::string> {
              auto icon = image_arg(a, "icon", s.resources);
              if (!icon) return std::unexpected(icon.error());
              t.look.icon = *icon;
              return {};
          }}},
        {"tray.set_menu",
         {"menu",
          [](TrayIcon& t, const ServiceArgs& a, TrayState& s) -> std::expected<void, std::string> {
              auto menu = menu_arg(a, "menu", s.resources);
              if (!menu) return std::unexpected(menu.error());
              t.look.menu = *menu;
              return {};
          }}},
        {"tray.set_tooltip",
         {"tooltip", text("tooltip", [](TrayIcon& t) -> std::string& { return t.look.tooltip; })}},
        {"tray.set_title",
         {"title", text("title", [](TrayIcon& t) -> std::string& { return t.look.title; })}},
        {"tray.set_visible",
         {"visible", flag("visible", [](TrayIcon& t) -> bool& { return t.look.visible; })}},
        {"tray.set_show_menu_on_left_click",
         {"menuOnLeftClick",
          flag("menuOnLeftClick", [](TrayIcon& t) -> bool& { return t.look.menu_on_left_click; })}},
        // A template image is the macOS menu bar's idea; the flag is kept and changes nothing here.
        {"tray.set_icon_as_template",
         {"iconAsTemplate",
          flag("iconAsTemplate", [](TrayIcon& t) -> bool& { return t.icon_as_template; })}},
        // The icon travels as pixels over D-Bus, so no file is written there; the folder is kept.
        {"tray.set_temp_dir_path",
         {"path",
          [](TrayIcon& t, const ServiceArgs& a, TrayState&) -> std::expected<void, std::string> {
              auto path = a.optional_text("path");
              if (!path) return std::unexpected(path.error());
              // A path that is given must be absolute, and null clears the folder. The stored
              // value changes only after both checks pass.
              if (*path && !is_absolute(**path))
                  return std::unexpected(a.invalid("path", "expected an absolute path"));
              t.temp_dir = path->value_or("");
              return {};
          }}},
    };
    return table;
}

// rid is 0 once the icon has left the resource table.
nlohmann::json describe(const TrayState& state, const TrayIcon& icon) {
    return {{"rid", state.resources.id_of(&icon).value_or(0)}, {"id", icon.look.id}};
}

}  // namespace

// Registers tray.new, tray.get_by_id, tray.remove_by_id and one service per setter. All of them
// share one TrayState.
void add_tray_services(ServiceTable& table, ResourceTable& resources, GtkMenus& menus,
                       EventBus& bus) {
    auto state = std::make_shared<TrayState>(TrayState{resources, menus, bus, {}});
    // The callback holds the state only weakly, so the menus do not keep it alive. Each live icon
    // that has an item republishes its menu when any menu changes.
    menus.on_change([weak = std::weak_ptr<TrayState>(state)] {
        auto s = weak.lock();
        if (!s) return;
        for (const auto& [id, tray] : s->by_id) {
            if (auto t = tray.lock(); t && t->item) t->item->menu_changed();
        }
    });

    // Answered once a tray host has taken the icon: the window goes on while it takes its time.
    table.add_later("tray.new", [state](const ServiceCall& call, const ServiceDone& done) {
        // The setters run before anything is added, so a bad argument fails the call without
        // taking a resource id.
        auto icon = std::make_shared<TrayIcon>();
        auto id = call.args.optional_text("id");
        if (!id) return done(std::unexpected(id.error()));
        for (const auto& [name, setter] : setters()) {
            if (!call.args.has(setter.first)) continue;
            if (auto set = setter.second(*icon, call.args, *state); !set)
                return done(std::unexpected(set.error()));
        }
        // The rid is taken before the id because the default id is built from it: rid 12 gives
        // "tray-12".
        const auto rid = state->resources.add(icon);
        icon->look.id = id->value_or("tray-" + std::to_string(rid));
        // An id whose icon has expired counts as free. On a clash, the resource that was just
        // added is closed again before the error is returned.
        if (auto taken = state->by_id.find(icon->look.id);
            taken != state->by_id.end() && !taken->second.expired()) {
            (void)state->resources.close(rid);
            return done(
                std::unexpected("a tray icon with id " + icon->look.id + " already exists"));
        }
        // Callbacks hold the icon only weakly. The icon owns the item and the item keeps
        // registered, so a strong pointer here would keep the icon alive through itself.
        std::weak_ptr<TrayIcon> weak = icon;
        // Held by the icon while it waits: if the page goes first, the answer goes with it.
        auto registered = [state, weak, done](std::expected<void, std::string> outcome) {
            auto held = weak.lock();
            if (!held) return;
            // Success answers with the icon's description. A failure drops the icon from by_id and
            // closes its resource before answering, so a failed tray.new leaves nothing behind.
            if (outcome) return done(describe(*state, *held));
            state->by_id.erase(held->look.id);
            if (auto at = state->resources.id_of(held.get())) (void)state->resources.close(*at);
            done(std::unexpected(outcome.error()));
        };
        auto item = StatusNotifierItem::create(
            icon->look,
            {.clicked =
                 [state, weak](std::string_view button) {
                     if (auto t = weak.lock()) {
                         (void)state->bus.emit(Audience::page, kTrayEvent,
                                               {{"id", t->look.id}, {"button", button}});
                     }
                 },
             .menu_activated =
                 [state](const std::shared_ptr<MenuNode>& node) { state->menus.activate(node); }},
            std::move(registered));
        // Creation fails at once when there is no session bus. The icon is not yet in by_id, so
        // closing the resource is enough.
        if (!item) {
            (void)state->resources.close(rid);
            return done(std::unexpected(item.error()));
        }
        icon->item = std::move(*item);
        // The id is claimed only once an item exists. The registration outcome comes later from an
        // idle source, by which time this entry is in place for the cleanup above.
        state->by_id[icon->look.id] = icon;
    });
    // Answers null when the id is unknown, its icon has expired, or the icon is no longer in the
    // resource table.
    table.add("tray.get_by_id", [state](const ServiceCall& call) -> ServiceResult {
        auto id = call.args.text("id");
        if (!id) return std::unexpected(id.error());
        const auto found = state->by_id.find(*id);
        auto icon = found != state->by_id.end() ? found->second.lock() : nullptr;
        if (!icon || !state->resources.id_of(icon.get())) return nullptr;
        return describe(*state, *icon);
    });
    // Answers false when the id is unknown or its icon has expired. Otherwise the entry and the
    // item go first, and then the resource is closed if it is still listed.
    table.add("tray.remove_by_id", [state](const ServiceCall& call) -> ServiceResult {
        auto id = call.args.text("id");
        if (!id) return std::unexpected(id.error());
        const auto found = state->by_id.find(*id);
        auto icon = found != state->by_id.end() ? found->second.lock() : nullptr;
        if (!icon) return false;
        state->by_id.erase(found);
        icon->item.reset();  // off the tray now, whoever still holds the resource
        if (auto rid = state->resources.id_of(icon.get())) (void)state->resources.close(*rid);
        return true;
    });
    // Each setter also becomes a service on an existing icon named by rid. &setter refers to an
    // entry in the static table, so it stays valid for as long as the lambda lives.
    for (const auto& [name, setter] : setters()) {
        table.add(name, [state, &setter](const ServiceCall& call) -> ServiceResult {
            auto rid = call.args.resource("rid");
            if (!rid) return std::unexpected(rid.error());
            auto icon = state->resources.get<TrayIcon>(*rid, "tray icon");
            if (!icon) return std::unexpected(icon.error());
            // A failing setter leaves the look as it was and the item is not told. On success the
            // whole look is handed to the item, which works out what changed.
            if (auto set = setter.second(**icon, call.args, *state); !set)
                return std::unexpected(set.error());
            if ((*icon)->item) (*icon)->item->update((*icon)->look);
            return nullptr;
        });
    }
}

}  // namespace vellomark::shell::services
