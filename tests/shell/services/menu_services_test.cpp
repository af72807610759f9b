// Menus as data: built, changed and read by id through the menu service, with a presenter that
// records.
#include "shell/services/menu_services.h"

#include <gtest/gtest.h>

#include "service_fixture.h"
#include "shell/services/image_services.h"

namespace vellomark::shell::services {
namespace {

// Records what the menu service asks to show instead of showing it, so tests can read `popped`,
// `popped_at`, `bar` and `changes`.
class RecordingPresenter final : public MenuPresenter {
  public:
    std::expected<void, std::string> popup(const std::shared_ptr<MenuNode>& menu,
                                           std::string_view window,
                                           std::optional<std::pair<double, double>> at,
                                           ShellApp&) override {
        // Only "main" is known; the service hands this error back to the page, as the popup naming
        // "other" shows.
        if (window != "main") return std::unexpected("window not found: " + std::string(window));
        popped = menu;
        popped_at = at;
        return {};
    }
    std::expected<void, std::string> set_window_menu(std::shared_ptr<MenuNode> menu,
                                                     std::string_view, ShellApp&) override {
        bar = std::move(menu);
        return {};
    }
    // Counts each change notice, which lets tests tell which calls report a change.
    void changed() override { ++changes; }

    std::shared_ptr<MenuNode> popped;
    std::optional<std::pair<double, double>> popped_at;
    std::shared_ptr<MenuNode> bar;
    int changes = 0;
};

struct MenuFixture : ServiceFixture {
    MenuFixture() {
        // The presenter is passed by reference and outlives the services because it is a member of
        // the fixture.
        add_menu_services(table, resources, presenter);
        // Image services are registered so icon items can take image ids from the same table.
        add_image_services(table, resources);
        add_resource_services(table, resources);
    }
    // Returns the new item's id, or null after a failed expectation, so a bad build shows up here
    // and not as a confusing later error.
    nlohmann::json make(const nlohmann::json& options) {
        auto made = value("menu.new", options);
        EXPECT_TRUE(made.is_object()) << made;
        return made.is_object() ? made["rid"] : nlohmann::json();
    }
    // Listing gives each item an id in the table as a side effect, which the close tests below
    // depend on.
    std::vector<std::string> ids(const nlohmann::json& rid) {
        std::vector<std::string> out;
        for (const auto& item : value("menu.items", {{"rid", rid}})) out.push_back(item["id"]);
        return out;
    }
    ResourceTable resources;
    RecordingPresenter presenter;
};

TEST(MenuServices, BuildsAndRearrangesMenus) {
    MenuFixture f;
    const auto menu = f.make({{"kind", "Menu"},
                              {"items",
                               {{{"kind", "MenuItem"}, {"id", "open"}, {"text", "Open"}},
                                {{"kind", "Predefined"}, {"item", "Separator"}}}}});
    const auto quit = f.make(
        {{"kind", "MenuItem"}, {"id", "quit"}, {"text", "Quit"}, {"accelerator", "CmdOrCtrl+Q"}});
    const auto first =
        f.make({{"kind", "Check"}, {"id", "first"}, {"text", "First"}, {"checked", true}});
    const auto sub = f.make({{"kind", "Submenu"}, {"id", "more"}, {"text", "More"}});
    ASSERT_TRUE(menu.is_number());
    // The separator was given no id, so the one it was assigned is read from its place in the
    // listing.
    auto separator_id = f.ids(menu)[1];

    EXPECT_EQ(f.value("menu.append", {{"rid", menu}, {"items", {quit}}}), nullptr);
    EXPECT_EQ(f.value("menu.prepend", {{"rid", menu}, {"item", first}}), nullptr);
    // Traced: append gives [open, sep, quit], prepend gives [first, open, sep, quit], and
    // inserting at position 2 puts "more" before the separator.
    EXPECT_EQ(f.value("menu.insert", {{"rid", menu}, {"items", {sub}}, {"position", 2}}), nullptr);
    EXPECT_EQ(f.ids(menu),
              (std::vector<std::string>{"first", "open", "more", separator_id, "quit"}));

    // Position 9 is refused against 5 items, and nothing is inserted.
    EXPECT_EQ(f.value("menu.insert", {{"rid", menu}, {"items", {sub}}, {"position", 9}}),
              "error: invalid args `position` for command `menu.insert`: position 9 is past the "
              "menu's 5 items");
    EXPECT_EQ(f.value("menu.append", {{"rid", sub}, {"item", sub}}),
              "error: a menu cannot contain itself");
    // A Menu cannot be nested; only a Submenu can sit inside another menu.
    EXPECT_EQ(f.value("menu.append", {{"rid", sub}, {"item", menu}}),
              "error: a menu cannot be an item of another menu");
    EXPECT_EQ(f.value("menu.append", {{"rid", quit}, {"item", first}}),
              "error: resource id " + quit.dump() + " is a menu item, not a menu");

    // The item keeps the id `make` gave it, so the handle's rid equals `quit`.
    const auto got = f.value("menu.get", {{"rid", menu}, {"id", "quit"}});
    EXPECT_EQ(got, (nlohmann::json{{"rid", quit}, {"id", "quit"}, {"kind", "MenuItem"}}));
    // An unknown id answers null, not an error.
    EXPECT_EQ(f.value("menu.get", {{"rid", menu}, {"id", "nope"}}), nullptr);

    EXPECT_EQ(f.value("menu.remove", {{"rid", menu}, {"item", quit}}), nullptr);
    EXPECT_EQ(f.value("menu.remove", {{"rid", menu}, {"item", quit}}),
              "error: the item is not in this menu");
    // remove_at answers the removed item's handle.
    EXPECT_EQ(f.value("menu.remove_at", {{"rid", menu}, {"position", 0}}),
              (nlohmann::json{{"rid", first}, {"id", "first"}, {"kind", "Check"}}));
    // Out of range, remove_at answers null, unlike insert, which refuses a bad position.
    EXPECT_EQ(f.value("menu.remove_at", {{"rid", menu}, {"position", 7}}), nullptr);
    EXPECT_EQ(f.ids(menu), (std::vector<std::string>{"open", "more", separator_id}));
    // The page may hand back the handle it was given instead of the bare id.
    EXPECT_EQ(f.value("menu.append",
                      {{"rid", {{"rid", sub}, {"id", "more"}}}, {"items", {{{"rid", quit}}}}}),
              nullptr);
    EXPECT_EQ(f.ids(sub), (std::vector<std::string>{"quit"}));
    // Six successful changes notified: append, prepend, insert, remove, remove_at 0 and the append
    // to the submenu; failures, reads and the empty remove_at 7 did not.
    EXPECT_EQ(f.presenter.changes, 6);

    // An item whose id was closed is still in its menu; listing holds it under a fresh id.
    const auto open_rid = f.value("menu.get", {{"rid", menu}, {"id", "open"}})["rid"];
    EXPECT_EQ(f.value("resources.close", {{"rid", open_rid}}), nullptr);
    const auto again = f.value("menu.get", {{"rid", menu}, {"id", "open"}});
    // The closed id is not reused; the item is listed under a new one.
    EXPECT_NE(again["rid"], open_rid);
    EXPECT_EQ(f.value("menu.text", {{"rid", again["rid"]}}), "Open");
}

TEST(MenuServices, ItemPropertiesReadAndSet) {
    MenuFixture f;
    const auto item = f.make({{"kind", "MenuItem"}, {"text", "Open"}});
    const auto check = f.make({{"kind", "Check"}, {"text", "Wrap"}});
    const auto icon_item = f.make({{"kind", "Icon"}, {"text", "Logo"}});
    const auto image = f.value("image.new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});

    // Non-ASCII text is stored and read back unchanged.
    EXPECT_EQ(f.value("menu.set_text", {{"rid", item}, {"text", "Öffnen"}}), nullptr);
    EXPECT_EQ(f.value("menu.text", {{"rid", item}}), "Öffnen");
    // Items start enabled; check items start unchecked.
    EXPECT_EQ(f.value("menu.is_enabled", {{"rid", item}}), true);
    EXPECT_EQ(f.value("menu.set_enabled", {{"rid", item}, {"enabled", false}}), nullptr);
    EXPECT_EQ(f.value("menu.is_enabled", {{"rid", item}}), false);
    EXPECT_EQ(f.value("menu.is_checked", {{"rid", check}}), false);
    EXPECT_EQ(f.value("menu.set_checked", {{"rid", check}, {"checked", true}}), nullptr);
    EXPECT_EQ(f.value("menu.is_checked", {{"rid", check}}), true);
    EXPECT_EQ(f.value("menu.is_checked", {{"rid", item}}),
              "error: resource id " + item.dump() + " is not a check item");
    EXPECT_EQ(f.value("menu.set_accelerator", {{"rid", item}, {"accelerator", "Ctrl+Shift+F5"}}),
              nullptr);
    // Null clears the accelerator rather than being refused.
    EXPECT_EQ(f.value("menu.set_accelerator", {{"rid", item}, {"accelerator", nullptr}}), nullptr);
    // An unknown modifier is refused, and the message quotes the whole string.
    EXPECT_EQ(f.value("menu.set_accelerator", {{"rid", item}, {"accelerator", "Ctrl+Hyper+X"}}),
              "error: invalid accelerator `Ctrl+Hyper+X`");
    EXPECT_EQ(f.value("menu.set_icon", {{"rid", icon_item}, {"icon", image}}), nullptr);
    // The id must name an image; a menu item id is refused by its kind.
    EXPECT_EQ(f.value("menu.set_icon", {{"rid", icon_item}, {"icon", item}}),
              "error: resource id " + item.dump() + " is a menu item, not an image");
    EXPECT_EQ(f.value("menu.set_icon", {{"rid", item}, {"icon", image}}),
              "error: resource id " + item.dump() + " is not an icon item");
    EXPECT_EQ(f.value("menu.text", {{"rid", image}}),
              "error: resource id " + image.dump() + " is an image, not a menu");
    // Radio items are not a known kind here.
    EXPECT_EQ(f.value("menu.new", {{"kind", "Radio"}}),
              "error: invalid args `kind` for command `menu.new`: unknown menu kind `Radio`");
    EXPECT_EQ(f.value("menu.new", {{"kind", "Predefined"}, {"item", "Print"}}),
              "error: invalid args `item` for command `menu.new`: unknown predefined item `Print`");

    // The setters check the item's kind as the readers do, want their value, and report only
    // what changed.
    EXPECT_EQ(f.value("menu.set_checked", {{"rid", item}, {"checked", true}}),
              "error: resource id " + item.dump() + " is not a check item");
    EXPECT_EQ(f.value("menu.set_text", {{"rid", item}, {"text", nullptr}}),
              "error: invalid args `text` for command `menu.set_text`: invalid type: null, "
              "expected a string");
    // Six again: set_text, set_enabled, set_checked, two set_accelerator calls and set_icon; the
    // refused calls added none.
    EXPECT_EQ(f.presenter.changes, 6);
    // menu.new takes the same keys but passes over null ones: a predefined item keeps its text.
    const auto select_all =
        f.make({{"kind", "Predefined"}, {"item", "SelectAll"}, {"text", nullptr}});
    // The predefined item's default text is kept because the null text was passed over.
    EXPECT_EQ(f.value("menu.text", {{"rid", select_all}}), "Select All");
    EXPECT_EQ(f.value("menu.new", {{"kind", "MenuItem"}, {"accelerator", "Ctrl+Hyper+X"}}),
              "error: invalid accelerator `Ctrl+Hyper+X`");
}

TEST(MenuServices, ShowsThroughThePresenter) {
    MenuFixture f;
    const auto defaults = f.value("menu.create_default", nlohmann::json::object());
    ASSERT_TRUE(defaults.is_object()) << defaults;
    // The default menu has these four top-level submenus.
    EXPECT_EQ(f.ids(defaults["rid"]), (std::vector<std::string>{"File", "Edit", "View", "Window"}));
    EXPECT_EQ(f.value("menu.popup", {{"rid", defaults["rid"]}, {"at", {{"x", 10}, {"y", 20.5}}}}),
              nullptr);
    ASSERT_TRUE(f.presenter.popped);
    // The integer x comes back as 10.0; both coordinates reach the presenter as doubles.
    EXPECT_EQ(f.presenter.popped_at, (std::pair{10.0, 20.5}));
    EXPECT_EQ(f.value("menu.popup", {{"rid", defaults["rid"]}, {"window", "other"}}),
              "error: window not found: other");

    // The first app menu replaces none, so the answer is null.
    EXPECT_EQ(f.value("menu.set_as_app_menu", {{"rid", defaults["rid"]}}), nullptr);
    const auto other = f.make({{"kind", "Menu"}});
    // Setting another answers the handle of the one it replaced, the same object create_default
    // answered.
    EXPECT_EQ(f.value("menu.set_as_app_menu", {{"rid", other}}), defaults);
    EXPECT_EQ(f.value("menu.set_as_window_menu", {{"rid", defaults["rid"]}}), nullptr);
    // "default" is the id the created default menu carries.
    EXPECT_EQ(f.presenter.bar->id, "default");
    EXPECT_EQ(f.value("menu.set_as_macos_help_menu", {{"rid", other}}),
              "error: menu.set_as_macos_help_menu is only available on macOS");
    EXPECT_EQ(f.value("menu.set_as_macos_window_menu", {{"rid", other}}),
              "error: menu.set_as_macos_window_menu is only available on macOS");
}

// Items given inline belong to their menu: closing the menu frees them, unless the page has
// asked for one (then it holds that one by id).
TEST(MenuServices, ClosingAMenuFreesTheItemsOnlyItHolds) {
    MenuFixture f;
    // One MiB of text per build, so items kept after their menu closed would add up over the 50
    // rounds.
    const std::string big(1 << 20, 'x');
    const nlohmann::json inline_items = {
        {{"kind", "MenuItem"}, {"text", big}},
        {{"kind", "Submenu"}, {"text", "More"}, {"items", {{{"kind", "Check"}, {"text", "C"}}}}}};
    for (int i = 0; i < 50; ++i) {
        const auto menu = f.make({{"kind", "Menu"}, {"items", inline_items}});
        EXPECT_EQ(f.value("resources.close", {{"rid", menu}}), nullptr);
    }
    // Each close also freed the submenu and its check item.
    EXPECT_EQ(f.resources.size(), 0u);

    // Appended inline, the same.
    const auto menu = f.make({{"kind", "Menu"}});
    EXPECT_EQ(f.value("menu.append", {{"rid", menu}, {"items", inline_items}}), nullptr);
    // Appended inline, the items took no ids of their own; only the menu counts.
    EXPECT_EQ(f.resources.size(), 1u);
    // Asked for, an item is the page's to close.
    const auto listed = f.value("menu.items", {{"rid", menu}});
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(f.value("resources.close", {{"rid", menu}}), nullptr);
    // The two listed items stay, held by the page, after their menu is closed.
    EXPECT_EQ(f.resources.size(), 2u);
    // A listed submenu is still readable after its parent menu was closed.
    EXPECT_EQ(f.value("menu.text", {{"rid", listed[1]["rid"]}}), "More");
    EXPECT_NE(listed[0]["id"], listed[1]["id"]);
    EXPECT_EQ(f.value("resources.close", {{"rid", listed[0]["rid"]}}), nullptr);
    EXPECT_EQ(f.value("resources.close", {{"rid", listed[1]["rid"]}}), nullptr);
    EXPECT_EQ(f.resources.size(), 0u);

    // A menu refused half-built leaves nothing behind.
    EXPECT_TRUE(f.value("menu.new", {{"kind", "Menu"},
                                     {"items", {{{"kind", "MenuItem"}}, {{"kind", "Radio"}}}}})
                    .get<std::string>()
                    .starts_with("error: "));
    // The valid first item built before the Radio failed was not kept.
    EXPECT_EQ(f.resources.size(), 0u);
}

// menu.new refuses a check mark or an icon on a kind that has none, as the setters do.
TEST(MenuServices, NewRefusesPropertiesTheKindHasNot) {
    MenuFixture f;
    const auto image = f.value("image.new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
    // The last row shows the same check reaching items given inline inside a menu.
    const std::vector<std::pair<nlohmann::json, std::string>> rows = {
        {{{"kind", "MenuItem"}, {"checked", true}},
         "error: invalid args `checked` for command `menu.new`: a MenuItem is not a check item"},
        {{{"kind", "Icon"}, {"checked", false}},
         "error: invalid args `checked` for command `menu.new`: an Icon is not a check item"},
        {{{"kind", "Check"}, {"icon", image}},
         "error: invalid args `icon` for command `menu.new`: a Check is not an icon item"},
        {{{"kind", "Submenu"}, {"icon", image}},
         "error: invalid args `icon` for command `menu.new`: a Submenu is not an icon item"},
        {{{"kind", "Menu"}, {"items", {{{"kind", "MenuItem"}, {"checked", true}}}}},
         "error: invalid args `checked` for command `menu.new`: a MenuItem is not a check item"},
    };
    for (const auto& [options, error] : rows) {
        EXPECT_EQ(f.value("menu.new", options), error) << options;
    }
    EXPECT_TRUE(f.value("menu.new", {{"kind", "Check"}, {"checked", true}}).is_object());
    EXPECT_TRUE(f.value("menu.new", {{"kind", "Icon"}, {"icon", image}}).is_object());
    // Null is no value: passed over on every kind.
    EXPECT_TRUE(f.value("menu.new", {{"kind", "MenuItem"}, {"checked", nullptr}}).is_object());
}

TEST(MenuServices, AcceleratorsInGtkForm) {
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"CmdOrCtrl+Q", "<Control>q"},
        {"Ctrl+Shift+F12", "<Control><Shift>F12"},
        {"Alt+Enter", "<Alt>Return"},
        {"Super+space", "<Super>space"},
        {"Ctrl++", "<Control>plus"},
        {"Ctrl+-", "<Control>minus"},
        {"a", "a"},
        {"PageDown", "Page_Down"},
    };
    for (const auto& [given, gtk] : rows) {
        EXPECT_EQ(gtk_accelerator(given), gtk) << given;
    }
    for (const char* bad :
         {"", "+", "Ctrl+", "Ctrl+F25", "Ctrl+Shift", "Hyper+A", "Ctrl+ab", "Ctrl+é"}) {
        EXPECT_FALSE(gtk_accelerator(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace vellomark::shell::services
