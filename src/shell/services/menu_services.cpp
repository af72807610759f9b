/*
 * Registers the menu.* commands on a service table; every handler works on one shared
 * MenuServices. That struct holds the page's resource table, the presenter, and a weak reference
 * to the menu last set as the app menu. Handlers look nodes up by resource id and build new trees
 * from nested options through build, build_item and items_of. After changing item lists or
 * properties, they call the presenter's changed(). Answers describe a node as {rid, id, kind},
 * holding it in the resource table when needed, so nodes built inline or by create_default get a
 * resource id once returned. The kItemProperties table drives both menu.new's options and the
 * per-property get and set commands.
 */
#include "shell/services/menu_services.h"

#include <algorithm>
#include <array>

namespace vellomark::shell::services {
namespace {

using Node = std::shared_ptr<MenuNode>;

// What the page holds for a node: its id in the resource table (held again if it was closed).
nlohmann::json describe(ResourceTable& resources, const Node& node) {
    // Nodes built inline, or whose resource the page closed, have no id; add holds them under a
    // new one, so describing a node also keeps it alive in the table.
    auto rid = resources.id_of(node.get());
    if (!rid) rid = resources.add(node);
    return {{"rid", *rid}, {"id", node->id}, {"kind", menu_type_name(node->type)}};
}

// Reads a resource id under `key` ("rid" unless given) and fetches it from the table as a
// MenuNode, with "menu" naming the kind in errors.
std::expected<Node, std::string> node_at(const ServiceArgs& args, const ResourceTable& resources,
                                         std::string_view key = "rid") {
    auto rid = args.resource(key);
    if (!rid) return std::unexpected(rid.error());
    return resources.get<MenuNode>(*rid, "menu");
}

std::expected<Node, std::string> menu_at(const ServiceArgs& args, const ResourceTable& resources) {
    auto node = node_at(args, resources);
    if (!node) return node;
    // Only "Menu" and "Submenu" nodes hold items. node_at has already read "rid" successfully, so
    // the id is read again here only for the message.
    if (!(*node)->holds_items()) {
        return std::unexpected("resource id " + std::to_string(*args.resource("rid")) +
                               " is a menu item, not a menu");
    }
    return node;
}

// Fills a new node from the page's options; nested "items" are ids or options of their own.
std::expected<Node, std::string> build(const ServiceArgs& args, ResourceTable& resources,
                                       int depth);

std::expected<Node, std::string> build_item(const ServiceArgs& parent, const nlohmann::json& item,
                                            ResourceTable& resources, int depth) {
    // A held item by id (or as the page's handle holding it); anything else is options for a new
    // one.
    if (item.is_number_unsigned() || (item.is_object() && item.contains("rid"))) {
        // Wrapping the value as {"items": item} lets ServiceArgs::resource read both forms, a bare
        // id or a handle object, under one key, so errors name "items". Nodes given by id skip the
        // depth limit.
        auto rid = ServiceArgs(parent.command(), nlohmann::json{{"items", item}}).resource("items");
        if (!rid) return std::unexpected(rid.error());
        return resources.get<MenuNode>(*rid, "menu");
    }
    if (item.is_object()) {
        // build(depth) builds children at depth + 1 only while depth is at most 16. The top node
        // is at 0, so inline options can nest down to depth 17, and one level further is refused.
        if (depth > 16) return std::unexpected(parent.invalid("items", "menus nest too deep"));
        return build(ServiceArgs(parent.command(), item), resources, depth + 1);
    }
    return std::unexpected(parent.invalid("items", "expected menu ids or item options"));
}

std::expected<std::vector<Node>, std::string> items_of(const ServiceArgs& args,
                                                       ResourceTable& resources, int depth = 0) {
    // A null "items" gives an empty list. The first item that fails ends the call; nodes already
    // built for earlier items are discarded with the vector.
    const auto& list = args.value("items");
    std::vector<Node> nodes;
    if (list.is_null()) return nodes;
    if (!list.is_array()) return std::unexpected(args.invalid("items", "expected a sequence"));
    for (const auto& item : list) {
        auto node = build_item(args, item, resources, depth);
        if (!node) return std::unexpected(node.error());
        nodes.push_back(std::move(*node));
    }
    return nodes;
}

// Refuses "Menu" nodes as items, since only submenus nest. It also refuses any item whose subtree
// holds `menu`, which covers adding a menu to itself. The same node may still be added more than
// once.
std::expected<void, std::string> check_can_hold(const Node& menu, const std::vector<Node>& items) {
    for (const auto& item : items) {
        if (item->type == MenuType::menu)
            return std::unexpected(std::string("a menu cannot be an item of another menu"));
        if (item->contains(menu.get()))
            return std::unexpected(std::string("a menu cannot contain itself"));
    }
    return {};
}

using Written = std::expected<void, std::string>;

// An item property the page can set (and some read back) by id; menu.new takes the same keys.
struct ItemProperty {
    const char* getter;  ///< null when the page cannot read it back
    const char* setter;
    const char* key;  ///< where the setter and menu.new find the value
    /// The one kind of item the property belongs to (and how errors name it); none for every kind.
    std::optional<MenuType> only;
    // Ends the "is not ..." error, for example "is not a check item".
    const char* only_name;
    // Null exactly when getter is null.
    nlohmann::json (*read)(const MenuNode& node);
    // Reads its value from `args` under `key`. On error it returns it and leaves the node as it
    // was.
    Written (*write)(MenuNode& node, const ServiceArgs& args, const ResourceTable& resources);
};

// A flag the page must give (true or false) to set it.
Written store_flag(const ServiceArgs& args, const char* key, bool& field) {
    // On an error the field keeps its old value.
    auto value = args.boolean(key);
    if (!value) return std::unexpected(value.error());
    field = *value;
    return {};
}

constexpr std::array<ItemProperty, 5> kItemProperties = {{
    {"menu.text", "menu.set_text", "text", std::nullopt, nullptr,
     [](const MenuNode& node) -> nlohmann::json { return node.text; },
     [](MenuNode& node, const ServiceArgs& args, const ResourceTable&) -> Written {
         auto text = args.text("text");
         if (!text) return std::unexpected(text.error());
         node.text = *text;
         return {};
     }},
    {"menu.is_enabled", "menu.set_enabled", "enabled", std::nullopt, nullptr,
     [](const MenuNode& node) -> nlohmann::json { return node.enabled; },
     [](MenuNode& node, const ServiceArgs& args, const ResourceTable&) {
         return store_flag(args, "enabled", node.enabled);
     }},
    {"menu.is_checked", "menu.set_checked", "checked", MenuType::check, "a check item",
     [](const MenuNode& node) -> nlohmann::json { return node.checked; },
     [](MenuNode& node, const ServiceArgs& args, const ResourceTable&) {
         return store_flag(args, "checked", node.checked);
     }},
    // Null takes the accelerator (or the icon) away.
    {nullptr, "menu.set_accelerator", "accelerator", std::nullopt, nullptr, nullptr,
     [](MenuNode& node, const ServiceArgs& args, const ResourceTable&) -> Written {
         // The text is checked by converting it, but the node keeps the page's text, not the GTK
         // form. A null value passes the outer optional as empty and clears the accelerator.
         auto accelerator = args.optional_text("accelerator");
         if (!accelerator) return std::unexpected(accelerator.error());
         if (*accelerator) {
             if (auto valid = gtk_accelerator(**accelerator); !valid)
                 return std::unexpected(valid.error());
         }
         node.accelerator = *accelerator;
         return {};
     }},
    {nullptr, "menu.set_icon", "icon", MenuType::icon, "an icon item", nullptr,
     [](MenuNode& node, const ServiceArgs& args, const ResourceTable& resources) -> Written {
         // Leaving out "icon" clears the icon. Otherwise the value must name an image resource,
         // and the node then shares ownership of that image through the shared_ptr.
         std::shared_ptr<const Image> icon;
         if (args.has("icon")) {
             auto rid = args.resource("icon");
             if (!rid) return std::unexpected(rid.error());
             auto image = resources.get<Image>(*rid, "image");
             if (!image) return std::unexpected(image.error());
             icon = *image;
         }
         node.icon = std::move(icon);
         return {};
     }},
}};

// The node "rid" names, when it is of the kind the property belongs to.
std::expected<Node, std::string> item_with(const ItemProperty& property, const ServiceArgs& args,
                                           const ResourceTable& resources) {
    auto node = node_at(args, resources);
    // The kind check runs only once the lookup succeeds. A property with no `only` accepts any
    // node, submenus and menus included.
    if (node && property.only && (*node)->type != *property.only) {
        return std::unexpected("resource id " + std::to_string(*args.resource("rid")) + " is not " +
                               property.only_name);
    }
    return node;
}

std::expected<Node, std::string> build(const ServiceArgs& args, ResourceTable& resources,
                                       int depth) {
    auto kind = args.text("kind");
    if (!kind) return std::unexpected(kind.error());
    const auto type = menu_type(*kind);
    if (!type) return std::unexpected(args.invalid("kind", "unknown menu kind `" + *kind + "`"));
    auto id = args.optional_text("id");
    if (!id) return std::unexpected(id.error());
    // With no "id" the node starts with an empty id, which is filled in at the end.
    auto node = std::make_shared<MenuNode>(*type, id->value_or(""));
    // Predefined items need a known "item" and take its default text. Properties are written
    // afterwards, so a "text" option still replaces that text.
    if (*type == MenuType::predefined) {
        auto item = args.text("item");
        if (!item) return std::unexpected(item.error());
        auto text = predefined_text(*item);
        if (!text)
            return std::unexpected(args.invalid("item", "unknown predefined item `" + *item + "`"));
        node->predefined = *item;
        node->text = *text;
    }
    // Only the options given: a new node keeps its defaults (and a predefined item its text).
    for (const auto& property : kItemProperties) {
        if (!args.has(property.key)) continue;
        // Refused as its setter would refuse it later, rather than kept where nothing shows it.
        if (property.only && *property.only != *type) {
            return std::unexpected(args.invalid(
                property.key, with_article(*kind) + " is not " + std::string(property.only_name)));
        }
        if (auto written = property.write(*node, args, resources); !written)
            return std::unexpected(written.error());
    }
    // For kinds that hold no items, any "items" option is not read.
    if (node->holds_items()) {
        auto items = items_of(args, resources, depth);
        if (!items) return std::unexpected(items.error());
        if (auto ok = check_can_hold(node, *items); !ok) return std::unexpected(ok.error());
        node->items = std::move(*items);
    }
    // Only the node the page asked for is held by id; items given inline belong to their menu
    // alone and go with it (until the page asks for them, e.g. through menu.items).
    if (node->id.empty()) {
        node->id = "menu-" + std::to_string(depth == 0 ? resources.add(node) : resources.reserve());
    }
    return node;
}

// The items to add: "items" (ids or options) or one "item" id.
std::expected<std::vector<Node>, std::string> added_items(const ServiceArgs& args,
                                                          ResourceTable& resources) {
    // When "item" is given, "items" is not read.
    if (args.has("item")) {
        auto node = node_at(args, resources, "item");
        if (!node) return std::unexpected(node.error());
        return std::vector<Node>{*node};
    }
    return items_of(args, resources);
}

Node predefined(std::string_view item) {
    // Its id is the item's name, so in the default menu the ids are "Quit", "Copy" and so on.
    auto node = std::make_shared<MenuNode>(MenuType::predefined, std::string(item));
    node->predefined = item;
    node->text = predefined_text(item).value_or("");
    return node;
}

Node submenu(std::string text, std::vector<Node> items) {
    // A submenu's id is its text.
    auto node = std::make_shared<MenuNode>(MenuType::submenu, text);
    node->text = std::move(text);
    node->items = std::move(items);
    return node;
}

// A fresh tree on every call; no node is held until describe holds the top menu.
Node default_menu() {
    auto menu = std::make_shared<MenuNode>(MenuType::menu, "default");
    menu->items = {
        submenu("File", {predefined("CloseWindow"), predefined("Quit")}),
        submenu("Edit",
                {predefined("Undo"), predefined("Redo"), predefined("Separator"), predefined("Cut"),
                 predefined("Copy"), predefined("Paste"), predefined("SelectAll")}),
        submenu("View", {predefined("Fullscreen")}),
        submenu("Window", {predefined("Minimize"), predefined("Maximize")}),
    };
    return menu;
}

// What every menu handler works on: the page's resources, where menus show, and the menu bar
// shown for every window (here the one window), for set_as_app_menu's answer. The bar is not held
// here: the bar holds it while it shows, and the page's resources go with the page.
struct MenuServices {
    // The page's table, which outlives every handler that uses it.
    ResourceTable& resources;
    MenuPresenter& presenter;
    // Weak, so it never keeps a replaced menu alive; set_bar reads it before the presenter can
    // drop the old bar.
    std::weak_ptr<MenuNode> app_menu;
};

using MenuHandler = ServiceResult (*)(MenuServices& menus, const ServiceCall& call);

ServiceResult new_menu(MenuServices& m, const ServiceCall& call) {
    // build holds a node without an id at depth 0, and describe then finds that id. A node with
    // its own id is held here by describe.
    auto node = build(call.args, m.resources, 0);
    if (!node) return std::unexpected(node.error());
    return describe(m.resources, *node);
}

ServiceResult create_default(MenuServices& m, const ServiceCall&) {
    return describe(m.resources, default_menu());
}

// Adds the items at `fixed`, else at "position", else at the end.
ServiceResult insert_at(MenuServices& m, const ServiceCall& call,
                        std::optional<std::size_t> fixed) {
    // Every check comes before the insert, so a refused call leaves the menu unchanged.
    auto menu = menu_at(call.args, m.resources);
    if (!menu) return std::unexpected(menu.error());
    auto items = added_items(call.args, m.resources);
    if (!items) return std::unexpected(items.error());
    if (auto ok = check_can_hold(*menu, *items); !ok) return std::unexpected(ok.error());
    auto& list = (*menu)->items;
    std::size_t position = fixed.value_or(list.size());
    // A fixed position (prepend's 0) ignores "position".
    if (!fixed && call.args.has("position")) {
        auto given = call.args.u32("position");
        if (!given) return std::unexpected(given.error());
        position = *given;
    }
    // For a menu of 3 items, position 3 appends, and 4 is refused with "position 4 is past the
    // menu's 3 items".
    if (position > list.size()) {
        return std::unexpected(call.args.invalid(
            "position", "position " + std::to_string(position) + " is past the menu's " +
                            std::to_string(list.size()) + " items"));
    }
    // Items keep their given order: [a, b] at 1 into [x, y] gives [x, a, b, y].
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), items->begin(), items->end());
    m.presenter.changed();
    return nullptr;
}

ServiceResult append_items(MenuServices& m, const ServiceCall& call) {
    return insert_at(m, call, std::nullopt);
}

ServiceResult prepend_items(MenuServices& m, const ServiceCall& call) {
    return insert_at(m, call, 0);
}

ServiceResult insert_items(MenuServices& m, const ServiceCall& call) {
    // Requires "position" by reusing the error u32 gives for the missing key.
    if (!call.args.has("position")) return std::unexpected(call.args.u32("position").error());
    return insert_at(m, call, std::nullopt);
}

ServiceResult remove_item(MenuServices& m, const ServiceCall& call) {
    auto menu = menu_at(call.args, m.resources);
    if (!menu) return std::unexpected(menu.error());
    auto item = node_at(call.args, m.resources, "item");
    if (!item) return std::unexpected(item.error());
    auto& list = (*menu)->items;
    // Items are matched by pointer, and only among the menu's direct items. Only the first
    // occurrence is removed.
    const auto found = std::find(list.begin(), list.end(), *item);
    if (found == list.end()) return std::unexpected(std::string("the item is not in this menu"));
    list.erase(found);
    m.presenter.changed();
    return nullptr;
}

ServiceResult remove_at(MenuServices& m, const ServiceCall& call) {
    auto menu = menu_at(call.args, m.resources);
    if (!menu) return std::unexpected(menu.error());
    auto position = call.args.u32("position");
    if (!position) return std::unexpected(position.error());
    auto& list = (*menu)->items;
    // Past the end answers null rather than an error, unlike insert.
    if (*position >= list.size()) return nullptr;
    Node removed = list[*position];
    list.erase(list.begin() + *position);
    m.presenter.changed();
    // The removed node is described, so it gets a resource id and stays alive after leaving the
    // menu.
    return describe(m.resources, removed);
}

ServiceResult list_items(MenuServices& m, const ServiceCall& call) {
    auto menu = menu_at(call.args, m.resources);
    if (!menu) return std::unexpected(menu.error());
    auto list = nlohmann::json::array();
    // Describing holds every listed item, so items built inline get resource ids here.
    for (const auto& item : (*menu)->items) list.push_back(describe(m.resources, item));
    return list;
}

ServiceResult get_item(MenuServices& m, const ServiceCall& call) {
    auto menu = menu_at(call.args, m.resources);
    if (!menu) return std::unexpected(menu.error());
    auto id = call.args.text("id");
    if (!id) return std::unexpected(id.error());
    // Only direct items are searched; the first with a matching id wins, and null means none
    // matched.
    for (const auto& item : (*menu)->items) {
        if (item->id == *id) return describe(m.resources, item);
    }
    return nullptr;
}

ServiceResult popup_menu(MenuServices& m, const ServiceCall& call) {
    auto menu = menu_at(call.args, m.resources);
    if (!menu) return std::unexpected(menu.error());
    // The window defaults to the label of the window that made the call.
    const auto window = call.args.text_or("window", call.window_label);
    if (!window) return std::unexpected(window.error());
    std::optional<std::pair<double, double>> at;
    // "at" must be an object with numeric "x" and "y". Without it the presenter is given no point.
    if (call.args.has("at")) {
        const ServiceArgs point(call.args.command(), call.args.value("at"));
        auto x = point.number("x");
        if (!x) return std::unexpected(x.error());
        auto y = point.number("y");
        if (!y) return std::unexpected(y.error());
        at = std::pair{*x, *y};
    }
    if (auto shown = m.presenter.popup(*menu, *window, at, call.app); !shown)
        return std::unexpected(shown.error());
    return nullptr;
}

// Shows the menu as the window's bar; as the app's menu, the answer is the app menu before.
ServiceResult set_bar(MenuServices& m, const ServiceCall& call, bool for_app) {
    auto menu = menu_at(call.args, m.resources);
    if (!menu) return std::unexpected(menu.error());
    const auto window = call.args.text_or("window", call.window_label);
    if (!window) return std::unexpected(window.error());
    // Read before the bar lets go of it.
    const Node before = m.app_menu.lock();
    // If the presenter fails, the call ends here and app_menu is left unchanged.
    if (auto shown = m.presenter.set_window_menu(*menu, *window, call.app); !shown) {
        return std::unexpected(shown.error());
    }
    nlohmann::json previous = nullptr;
    if (for_app) {
        // The previous app menu is described, and so held, before app_menu moves on. Set as a
        // window menu, the answer is always null.
        if (before) previous = describe(m.resources, before);
        m.app_menu = *menu;
    }
    return previous;
}

ServiceResult set_as_app_menu(MenuServices& m, const ServiceCall& call) {
    return set_bar(m, call, true);
}

ServiceResult set_as_window_menu(MenuServices& m, const ServiceCall& call) {
    return set_bar(m, call, false);
}

// Command names and their handlers; registration goes through this list in order.
constexpr std::pair<const char*, MenuHandler> kMenuServices[] = {
    {"menu.new", &new_menu},
    {"menu.create_default", &create_default},
    {"menu.append", &append_items},
    {"menu.prepend", &prepend_items},
    {"menu.insert", &insert_items},
    {"menu.remove", &remove_item},
    {"menu.remove_at", &remove_at},
    {"menu.items", &list_items},
    {"menu.get", &get_item},
    {"menu.popup", &popup_menu},
    {"menu.set_as_app_menu", &set_as_app_menu},
    {"menu.set_as_window_menu", &set_as_window_menu},
};

}  // namespace

void add_menu_services(ServiceTable& table, ResourceTable& resources, MenuPresenter& presenter) {
    // Each registered lambda shares ownership of this state, so it lives as long as the table
    // keeps any handler. `resources` and `presenter` are references and must outlive the handlers.
    auto menus = std::make_shared<MenuServices>(MenuServices{resources, presenter, {}});
    for (const auto& [name, handler] : kMenuServices) {
        table.add(name,
                  [menus, handler](const ServiceCall& call) { return handler(*menus, call); });
    }
    // These commands are registered only to answer with an error naming themselves.
    for (const char* name : {"menu.set_as_macos_window_menu", "menu.set_as_macos_help_menu"}) {
        table.add(name, [name](const ServiceCall&) -> ServiceResult {
            return std::unexpected(std::string(name) + " is only available on macOS");
        });
    }

    // Item properties: read, or set from "value" (the page's bound form) under its own key.
    for (const ItemProperty& property : kItemProperties) {
        // Properties with no getter (the accelerator and the icon) get only a setter command.
        if (property.getter) {
            table.add(property.getter,
                      [menus, &property](const ServiceCall& call) -> ServiceResult {
                          auto node = item_with(property, call.args, menus->resources);
                          if (!node) return std::unexpected(node.error());
                          return property.read(**node);
                      });
        }
        // Checks the node's kind, writes the value, and only on success calls changed() and
        // answers null.
        table.add(property.setter, [menus, &property](const ServiceCall& call) -> ServiceResult {
            auto node = item_with(property, call.args, menus->resources);
            if (!node) return std::unexpected(node.error());
            if (auto written = property.write(**node, call.args, menus->resources); !written)
                return std::unexpected(written.error());
            menus->presenter.changed();
            return nullptr;
        });
    }
}

}  // namespace vellomark::shell::services
