// The menu service in a real window: a page builds a menu, pops it up, a real key press picks an
// item or closes it, and the menu bar it installs in window "main" is read back from GTK.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "service_page.h"

namespace vellomark {
namespace {

using nlohmann::json;

// Returns an item's text. When its child is a box, the last label inside the box is taken. A check
// item gets " [x]" or " [ ]", a disabled item gets " (off)", and an item with no label gives "-".
std::string item_label(GtkWidget* item) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
    if (child != nullptr && GTK_IS_BOX(child)) {
        GList* parts = gtk_container_get_children(GTK_CONTAINER(child));
        for (GList* p = parts; p != nullptr; p = p->next) {
            if (GTK_IS_LABEL(p->data)) child = GTK_WIDGET(p->data);
        }
        g_list_free(parts);
    }
    if (child == nullptr || !GTK_IS_LABEL(child)) return "-";
    std::string label = gtk_label_get_text(GTK_LABEL(child));
    if (GTK_IS_CHECK_MENU_ITEM(item)) {
        label += gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) ? " [x]" : " [ ]";
    }
    if (!gtk_widget_get_sensitive(item)) label += " (off)";
    return label;
}

// Lists a menu's items in order. Separators become "---", and an item with a submenu becomes a
// one-key object whose value is the submenu's list, as in {"More":["Deep (off)"]}. All other items
// become their label.
json items_of(GtkWidget* shell) {
    auto out = json::array();
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* c = children; c != nullptr; c = c->next) {
        auto* item = GTK_WIDGET(c->data);
        if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
            out.push_back("---");
            continue;
        }
        GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
        out.push_back(sub != nullptr ? json{{item_label(item), items_of(sub)}}
                                     : json(item_label(item)));
    }
    g_list_free(children);
    return out;
}

// The pop-up menus that GTK shows right now, by their items.
json shown_popups() {
    // Only mapped menus attached to a widget that is not a menu item count. This leaves out
    // submenus, which hang from their parent item and are already nested under it.
    auto out = json::array();
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* t = toplevels; t != nullptr; t = t->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(t->data));
        if (child != nullptr && GTK_IS_MENU(child) && gtk_widget_get_mapped(child) &&
            gtk_menu_get_attach_widget(GTK_MENU(child)) != nullptr &&
            !GTK_IS_MENU_ITEM(gtk_menu_get_attach_widget(GTK_MENU(child)))) {
            out.push_back(items_of(child));
        }
    }
    g_list_free(toplevels);
    return out;
}

// Depth-first search that returns the first menu bar found and stops visiting siblings once one is
// found. Null means the window has no bar yet.
GtkWidget* find_bar(GtkWidget* widget) {
    if (GTK_IS_MENU_BAR(widget)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c != nullptr && found == nullptr; c = c->next)
        found = find_bar(GTK_WIDGET(c->data));
    g_list_free(children);
    return found;
}

// The window is looked up before the name is checked, so every request needs window "main" to
// exist. Unknown names answer null.
json native(std::string_view name, const json& args, shell::ShellApp& app) {
    auto* window = static_cast<GtkWidget*>(app.find_window("main")->native().window);
    if (name == "popups") return shown_popups();
    if (name == "key") {
        // Sends real key presses to the display by running a command synchronously. The key names
        // are split into separate arguments, and its wait status goes back to the script.
        const std::string command = "xdotool key " + args["keys"].get<std::string>();
        int status = 0;
        g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr);
        return status;
    }
    if (name == "bar") {
        GtkWidget* bar = find_bar(window);
        // No bar yet answers null, which the script's `until` treats as not ready.
        if (bar == nullptr) return nullptr;
        GtkAllocation box{};
        gtk_widget_get_allocation(bar, &box);
        return {{"items", items_of(bar)},
                {"height", box.height},
                {"mapped", gtk_widget_get_mapped(bar) != FALSE}};
    }
    return nullptr;
}

// After the first pop-up, Down then Return picks the first item. After the second, Escape must
// close it with no pick, and `flush` lets any late event arrive before the count is read. Setting
// the app menu twice answers first null, then the menu already set. Text and check edits made
// after the bar is set must show in it. The webview is read before and after to see it move below
// the bar.
constexpr std::string_view kScript = R"JS(
  const picked = [];
  await api.menu.onActivated((e) => picked.push(e.payload));
  const open = await api.menu.new({ kind: "MenuItem", id: "open", text: "Open", accelerator: "CmdOrCtrl+O" });
  const menu = await api.menu.new({ kind: "Menu", id: "context", items: [
    open.rid,
    { kind: "Check", id: "wrap", text: "Wrap", checked: true },
    { kind: "Predefined", item: "Separator" },
    { kind: "Submenu", id: "more", text: "More", items: [{ kind: "MenuItem", id: "deep", text: "Deep", enabled: false }] },
  ] });
  await report("items", (await api.menu.items({ rid: menu.rid })).map((i) => [i.id, i.kind]));

  await api.menu.popup({ rid: menu.rid, at: { x: 20, y: 20 } });
  await report("shown", await until(async () => { const p = await native("popups"); return p.length ? p : null; }, "the pop-up"));
  await native("key", { keys: "Down Return" });
  await until(() => picked.length > 0, "the picked item");
  await report("picked", picked);
  await report("after_pick", await until(async () => (await native("popups")).length === 0 ? "closed" : null, "the pop-up to close"));

  await api.menu.popup({ rid: menu.rid });
  await until(async () => (await native("popups")).length > 0, "the second pop-up");
  await native("key", { keys: "Escape" });
  await report("after_escape", await until(async () => (await native("popups")).length === 0 ? "closed" : null, "Escape"));
  await flush();
  await report("picked_after_escape", picked.length);

  const before = await api.webview.getCurrentWebview().position();
  await report("app_menu", [await api.menu.setAsAppMenu({ rid: menu.rid }), await api.menu.setAsAppMenu({ rid: menu.rid })]);
  await api.menu.setText({ rid: open.rid, text: "Open…" });
  await api.menu.setChecked({ rid: (await api.menu.get({ rid: menu.rid, id: "wrap" })).rid, checked: false });
  const bar = await until(async () => { const b = await native("bar"); return b && b.mapped && b.height > 0 ? b : null; }, "the bar");
  await report("bar", bar.items);
  await report("view_moved", [before, await api.webview.getCurrentWebview().position(), bar.height]);
  await report("title_still", await api.window.getCurrentWindow().title());
  const defaults = await api.menu.createDefault();
  await api.menu.setAsWindowMenu({ rid: defaults.rid });
  await report("default_bar", (await native("bar")).items.map((i) => Object.keys(i)[0]));
  await report("macos", await attempt(() => api.menu.setAsMacosHelpMenu({ rid: menu.rid })));
)JS";

TEST(MenuServicesWindow, AMenuIsBuiltPoppedUpPickedClosedAndShownAsTheBar) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run";
    const auto run = test::run_service_page(kScript, test::Caller::local, native);
    ASSERT_TRUE(run.finished) << json(run.reports);
    ASSERT_FALSE(run.reports.contains("exception")) << run.reports.at("exception");
    // Row 0 is the item passed by resource id and row 3 is the submenu, so both ways of giving
    // items keep their place.
    EXPECT_EQ(run.reports.at("items")[0], json({"open", "MenuItem"}));
    EXPECT_EQ(run.reports.at("items")[3], json({"more", "Submenu"}));
    EXPECT_EQ(run.reports.at("shown"),
              json::parse(R"json([["Open","Wrap [x]","---",{"More":["Deep (off)"]}]])json"));
    EXPECT_EQ(run.reports.at("picked"), json({"open"}));
    EXPECT_EQ(run.reports.at("after_pick"), "closed");
    EXPECT_EQ(run.reports.at("after_escape"), "closed");
    // Still one pick after Escape, so closing a menu does not activate an item.
    EXPECT_EQ(run.reports.at("picked_after_escape"), 1);
    const auto& app_menu = run.reports.at("app_menu");
    // The first call has no earlier app menu to return. The second returns the menu the first call
    // installed.
    EXPECT_EQ(app_menu[0], nullptr);
    EXPECT_EQ(app_menu[1]["id"], "context");
    EXPECT_EQ(run.reports.at("bar"),
              json::parse(R"json(["Open…","Wrap [ ]","---",{"More":["Deep (off)"]}])json"));
    const auto& moved = run.reports.at("view_moved");
    // The webview starts at the origin and ends pushed down by exactly the bar's height, while the
    // title stays as it was.
    EXPECT_EQ(moved[0], json({{"x", 0}, {"y", 0}}));
    EXPECT_EQ(moved[1], json({{"x", 0}, {"y", moved[2]}}));
    EXPECT_EQ(run.reports.at("title_still"), "Vellomark Manager");
    // Only the top-level labels of the default bar are compared, in order.
    EXPECT_EQ(run.reports.at("default_bar"), json({"File", "Edit", "View", "Window"}));
    EXPECT_EQ(run.reports.at("macos"),
              json({{"err", "menu.set_as_macos_help_menu is only available on macOS"}}));
}

}  // namespace
}  // namespace vellomark
