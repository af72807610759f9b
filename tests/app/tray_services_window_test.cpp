// The tray service in a real window, on a private session bus: with no tray host a clear error;
// then a test watcher stands in for the host, and the icon a page makes is seen, read, clicked and
// removed over D-Bus.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>

#include "service_page.h"
#include "tray_watcher.h"

namespace vellomark {
namespace {

using nlohmann::json;

using Watcher = std::shared_ptr<std::unique_ptr<test::TrayWatcher>>;

// Passed to the idle callback, which owns it and deletes it. It carries the window to destroy, the
// watcher to ask, and the slot for the answer that the after hook reports.
struct CloseState {
    GtkWidget* window;
    Watcher watcher;
    std::shared_ptr<json> closed;
};

// Whether the last icon has left the bus, asked until it has (with a generous bound); the
// watcher asks from its own thread, so the window's thread may wait here.
bool gone_from_bus(test::TrayWatcher& watcher) {
    // Up to 100 rounds of refresh, 100 ms sleep and read (about 10 s). A snapshot without
    // "present" counts as still present.
    for (int i = 0; i < 100; ++i) {
        watcher.refresh();
        g_usleep(100 * 1000);
        if (watcher.seen().value("present", true) == false) return true;
    }
    return false;
}

// The first tray.new runs before any watcher exists, so it must fail, and its id must not stay
// behind. Listeners are attached before the icon is made, so its events are not missed. The script
// then updates, clicks, picks from and removes the icon. Removing it twice returns true and then
// false, and the removed rid must be rejected. The last icon is left in place for the window close
// to take away.
constexpr std::string_view kScript = R"JS(
  const image = await api.image.fromRgba(new Uint8Array([255, 0, 0, 255, 0, 0, 255, 128]), 2, 1);
  const menu = await api.menu.new({ kind: "Menu", items: [
    { kind: "MenuItem", id: "show", text: "Show_window" }, { kind: "Check", id: "auto", text: "Auto", checked: true }] });
  await report("no_host", await attempt(() => api.tray.new({ id: "early", icon: image })));
  await report("early_gone", await api.tray.getById({ id: "early" }));

  await native("watch");
  const clicks = [];
  await api.tray.onClicked((e) => clicks.push(e.payload));
  const picked = [];
  await api.menu.onActivated((e) => picked.push(e.payload));
  const tray = await api.tray.new({ id: "main-tray", icon: image, menu: menu.rid, tooltip: "Vellomark",
                                    title: "Vellomark EA Manager" });
  await report("tray", tray);
  await report("duplicate", await attempt(() => api.tray.new({ id: "main-tray" })));
  const first = await until(async () => { const s = await native("seen"); return s.item ? s : null; }, "the icon");
  await report("first", first);

  await api.tray.setTooltip({ rid: tray.rid, tooltip: "Updated" });
  await api.tray.setVisible({ rid: tray.rid, visible: false });
  await api.tray.setShowMenuOnLeftClick({ rid: tray.rid, menuOnLeftClick: false });
  await report("bad_flag", await attempt(() => api.tray.setVisible({ rid: tray.rid })));
  await report("updated", await until(async () => {
    const s = await native("seen");
    return s.item.tooltip === "Updated" && s.item.status === "Passive" ? s.item : null;
  }, "the update"));

  await native("call", { method: "Activate" });
  await until(() => clicks.length > 0, "the click");
  await report("clicks", clicks);
  await native("call", { method: "Event", menu: true, id: first.menu.children[0].id });
  await until(() => picked.length > 0, "the menu pick");
  await report("picked", picked);

  await report("get", await api.tray.getById({ id: "main-tray" }));
  await report("removed", [await api.tray.removeById({ id: "main-tray" }), await api.tray.removeById({ id: "main-tray" }),
                           await api.tray.getById({ id: "main-tray" })]);
  await report("gone", await until(async () => (await native("seen")).present === false, "the icon to go"));
  await report("closed_rid", await attempt(() => api.tray.setTitle({ rid: tray.rid, title: "x" })));

  // One left on the tray when the window closes: it goes with the window.
  await api.tray.new({ id: "kept", icon: image });
  await report("kept", await until(async () => { const s = await native("seen"); return s.present && s.item.id === "kept"; },
                                   "the kept icon"));
  await native("close_window");
)JS";

TEST(TrayServicesWindow, ATrayIconIsSeenOnTheSessionBus) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run";
    test::SessionBus bus;
    ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
    // Lives in the window's process: the watcher's thread is started there.
    auto watcher = std::make_shared<std::unique_ptr<test::TrayWatcher>>();
    // Stays null until the idle callback stores whether the icon left the bus after the window
    // went; the after hook reports it.
    auto closed = std::make_shared<json>(nullptr);
    const auto run = test::run_service_page(
        kScript, test::Caller::local,
        [watcher, closed](std::string_view name, const json& args, shell::ShellApp& app) -> json {
            // Until this call no watcher is on the bus, which gives the "no_host" error.
            if (name == "watch") {
                *watcher = std::make_unique<test::TrayWatcher>();
                return nullptr;
            }
            // Before "watch", every other name just returns null.
            if (!*watcher) return nullptr;
            // The closing is put off to an idle callback so the page's own call returns first. The
            // callback then destroys the window, waits on the main thread for the icon to leave
            // the bus, and frees the state.
            if (name == "close_window") {
                // Out of the page's own call: the window goes, and with it what its pages held.
                g_idle_add_once(
                    [](gpointer data) {
                        auto* state = static_cast<CloseState*>(data);
                        gtk_widget_destroy(state->window);
                        *state->closed = gone_from_bus(**state->watcher);
                        delete state;
                    },
                    new CloseState{
                        static_cast<GtkWidget*>(app.find_window("main")->native().window), watcher,
                        closed});
                return nullptr;
            }
            // Returns the previous snapshot, then asks for a new one. This is why the script polls
            // with until rather than trusting a single read.
            if (name == "seen") {
                auto seen = (*watcher)->seen();
                (*watcher)->refresh();
                return seen;
            }
            // A menu call builds dbusmenu Event arguments (item id, "clicked", int32 0 data,
            // timestamp 0). Otherwise it builds the (x, y) pair of Activate, here 0, 0.
            if (name == "call") {
                const bool menu = args.value("menu", false);
                GVariant* parameters = menu ? g_variant_new("(isvu)", args["id"].get<int>(),
                                                            "clicked", g_variant_new_int32(0), 0u)
                                            : g_variant_new("(ii)", 0, 0);
                (*watcher)->call(args["method"], parameters, menu);
            }
            return nullptr;
        },
        [closed]() -> json { return *closed; });
    // The page's last act closes the window, so the run ends there.
    ASSERT_TRUE(run.reports.contains("kept")) << json(run.reports);
    EXPECT_EQ(run.reports.at("kept"), true);
    // True means the icon left the bus once its window was destroyed, without a removeById.
    EXPECT_EQ(run.reports.at("after"), true) << "the tray icon outlived its window";
    ASSERT_FALSE(run.reports.contains("exception")) << run.reports.at("exception");
    EXPECT_EQ(run.reports.at("no_host"),
              json({{"err",
                     "no system tray is available: the desktop has no StatusNotifierItem host (no "
                     "org.kde.StatusNotifierWatcher on the session bus)"}}));
    EXPECT_EQ(run.reports.at("early_gone"), nullptr);
    EXPECT_EQ(run.reports.at("tray")["id"], "main-tray");
    EXPECT_EQ(run.reports.at("duplicate"),
              json({{"err", "a tray icon with id main-tray already exists"}}));

    const auto& first = run.reports.at("first");
    ASSERT_EQ(first["items"].size(), 1u);
    EXPECT_EQ(first["items"][0], first["sender"]);  // registered under its own connection's name
    EXPECT_EQ(first["item"]["id"], "main-tray");
    EXPECT_EQ(first["item"]["title"], "Vellomark EA Manager");
    EXPECT_EQ(first["item"]["tooltip"], "Vellomark");
    // The status is read before setVisible(false), which later turns it "Passive".
    EXPECT_EQ(first["item"]["status"], "Active");
    EXPECT_EQ(first["item"]["itemIsMenu"], true);
    // ARGB in network order: opaque red, then blue at half alpha.
    EXPECT_EQ(first["item"]["icon"], json::parse("[[2,1,[255,255,0,0,128,0,0,255]]]"));
    // The underscore in "Show_window" comes out doubled in the menu's label.
    EXPECT_EQ(first["menu"]["children"][0]["label"], "Show__window");
    EXPECT_EQ(first["menu"]["children"][1]["label"], "Auto");
    EXPECT_EQ(first["menu"]["children"][1]["checked"], true);

    // setShowMenuOnLeftClick(false) turned itemIsMenu from true to false.
    EXPECT_EQ(run.reports.at("updated")["itemIsMenu"], false);
    EXPECT_EQ(run.reports.at("bad_flag"),
              json({{"err",
                     "invalid args `visible` for command `tray.set_visible`: command "
                     "tray.set_visible missing "
                     "required key visible"}}));
    // Activate comes back to the page as a left click carrying the tray id.
    EXPECT_EQ(run.reports.at("clicks"), json::parse(R"([{"id":"main-tray","button":"left"}])"));
    // The menu pick reports the item's own id, "show".
    EXPECT_EQ(run.reports.at("picked"), json({"show"}));
    EXPECT_EQ(run.reports.at("get"), run.reports.at("tray"));
    // Remove, remove again, then get: true, false, null.
    EXPECT_EQ(run.reports.at("removed"), json({true, false, nullptr}));
    EXPECT_EQ(run.reports.at("gone"), true);
    // Only the suffix is checked, since the message begins with the rid's own text.
    EXPECT_TRUE(run.reports.at("closed_rid")["err"].get<std::string>().ends_with(" is invalid"));
}

// Runs `script` with the page's tray calls answered by `test::tray_hook`.
test::PageRun run_with_tray_host(std::string_view script) {
    // Names that tray_hook does not answer get null.
    auto watcher = std::make_shared<std::unique_ptr<test::TrayWatcher>>();
    return test::run_service_page(
        script, test::Caller::local,
        [watcher](std::string_view name, const json& args, shell::ShellApp&) -> json {
            return test::tray_hook(*watcher, name, args).value_or(nullptr);
        });
}

// The tray's menu as a version-3 host reads and clicks it: each item listed once where it stands,
// grouped events, a check item's new state announced and reported stale to AboutToShow.
constexpr std::string_view kMenuProtocolScript = R"JS(
  await native("watch");
  const picked = [];
  await api.menu.onActivated((e) => picked.push(e.payload));
  const shared = await api.menu.new({ kind: "MenuItem", id: "shared", text: "Shared" });
  const check = await api.menu.new({ kind: "Check", id: "auto", text: "Auto", checked: false });
  const a = await api.menu.new({ kind: "Submenu", id: "a", text: "A", items: [shared.rid] });
  const b = await api.menu.new({ kind: "Submenu", id: "b", text: "B", items: [shared.rid] });
  const menu = await api.menu.new({ kind: "Menu", items: [check.rid, a.rid, b.rid] });
  await api.tray.new({ id: "menu-tray", menu: menu.rid });
  const first = await until(async () => { const s = await native("seen"); return s.menu ? s : null; }, "the menu");
  await report("layout", first.menu);
  const answered = (key) => until(async () => { const s = await native("seen"); return s.answers && s.answers[key]; }, key);
  const answer = async (key, call) => {
    await native("call", Object.assign({ menu: true, key }, call));
    return answered(key);
  };
  await report("fresh", await answer("fresh", { method: "AboutToShow", id: 0 }));
  const sharedUnderB = first.menu.children[2].children[0].id;
  await report("group", await answer("group", { method: "EventGroup", events: [[sharedUnderB, "clicked"], [999, "clicked"]] }));
  await until(() => picked.length > 0, "the grouped click");
  await report("none_found", await answer("none_found", { method: "EventGroup", events: [[998, "clicked"]] }));
  await report("unknown", await answer("unknown", { method: "AboutToShow", id: 997 }));

  const updates = (await native("seen")).layout_updates || [];
  // Asked right after the click, before the host reads the layout again.
  await native("call", { method: "Event", menu: true, id: first.menu.children[0].id, key: "check" });
  await native("call", { method: "AboutToShow", menu: true, id: 0, key: "stale" });
  await until(() => picked.includes("auto"), "the check item's click");
  await report("update", await until(async () => {
    const u = (await native("seen")).layout_updates || [];
    return u.length > updates.length ? u : null;
  }, "LayoutUpdated"));
  await report("stale", await answered("stale"));
  await report("checked", await until(async () => {
    const s = await native("seen");
    return s.menu.children[0].checked ? s.menu.children[0] : null;
  }, "the new state"));
  await report("is_checked", await api.menu.isChecked({ rid: check.rid }));
  await report("picked", picked);
)JS";

// One item shared by two submenus is listed under each with ids of its own. AboutToShow on the
// root answers false, and EventGroup answers with the ids it could not find. A group in which no
// id is found, and AboutToShow on an unknown id, give errors. Clicking the check item sends
// LayoutUpdated, and an AboutToShow asked just after it answers true.
TEST(TrayServicesWindow, TheTrayMenuSpeaksDbusmenuVersion3) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run";
    test::SessionBus bus;
    ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
    const auto run = run_with_tray_host(kMenuProtocolScript);
    ASSERT_TRUE(run.finished) << json(run.reports);
    ASSERT_FALSE(run.reports.contains("exception")) << run.reports.at("exception");
    const auto& layout = run.reports.at("layout");
    // The check item, then submenus A and B, in the order the menu was built.
    ASSERT_EQ(layout["children"].size(), 3u) << layout;
    EXPECT_EQ(layout["children"][0]["label"], "Auto");
    // The shared item once under each submenu, under ids of its own.
    for (const std::size_t at : {1u, 2u}) {
        const auto& sub = layout["children"][at];
        ASSERT_EQ(sub["children"].size(), 1u) << sub;
        EXPECT_EQ(sub["children"][0]["label"], "Shared");
    }
    EXPECT_NE(layout["children"][1]["children"][0]["id"],
              layout["children"][2]["children"][0]["id"]);
    EXPECT_EQ(run.reports.at("fresh"), json({{"reply", "(false,)"}}));
    // The one valid id is handled; the reply lists only 999, the id not found.
    EXPECT_EQ(run.reports.at("group"), json({{"reply", "([999],)"}}));
    EXPECT_TRUE(run.reports.at("none_found").contains("error")) << run.reports.at("none_found");
    EXPECT_TRUE(run.reports.at("unknown").contains("error")) << run.reports.at("unknown");
    EXPECT_FALSE(run.reports.at("update").empty());
    // true because the check item's click changed the layout before the host read it again.
    EXPECT_EQ(run.reports.at("stale"), json({{"reply", "(true,)"}}));
    EXPECT_EQ(run.reports.at("checked")["checked"], true);
    EXPECT_EQ(run.reports.at("is_checked"), true);
    // The grouped click on the shared item came first, then the check item.
    EXPECT_EQ(run.reports.at("picked"), json({"shared", "auto"}));
}

// A tray host that restarts (a new owner of the watcher's name) is told of the icon again.
constexpr std::string_view kRestartScript = R"JS(
  await native("watch");
  await api.tray.new({ id: "kept", title: "Kept" });
  await until(async () => { const s = await native("seen"); return s.item ? s : null; }, "the icon");
  await native("watch");
  await report("again", await until(async () => {
    const s = await native("seen");
    return s.item && s.present ? s : null;
  }, "the icon registered with the new host"));
  await report("get", await api.tray.getById({ id: "kept" }));
)JS";

// The second "watch" brings up a new owner of the watcher's name, and the icon must register with
// it too.
TEST(TrayServicesWindow, TheIconRegistersAgainWithARestartedHost) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run";
    test::SessionBus bus;
    ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
    const auto run = run_with_tray_host(kRestartScript);
    ASSERT_TRUE(run.finished) << json(run.reports);
    ASSERT_FALSE(run.reports.contains("exception")) << run.reports.at("exception");
    const auto& again = run.reports.at("again");
    // The new host sees exactly one registration of the icon.
    EXPECT_EQ(again["items"].size(), 1u);
    EXPECT_EQ(again["item"]["id"], "kept");
    EXPECT_EQ(again["item"]["title"], "Kept");
    EXPECT_EQ(run.reports.at("get")["id"], "kept");
}

// A tray host that takes its time to register the icon does not hold the window: other calls are
// answered meanwhile, and tray.new once the host has answered.
constexpr std::string_view kStalledScript = R"JS(
  await native("watch", { stall: true });
  let settled = null;
  api.tray.new({ id: "slow", title: "Slow" }).then((t) => { settled = { ok: t.id }; }, (e) => { settled = { err: String(e) }; });
  await until(async () => (await native("seen")).items.length > 0, "the registration to arrive");
  await report("title_meanwhile", await api.window.getCurrentWindow().title());
  await report("pending", settled === null);
  await native("answer_held");
  await report("settled", await until(() => settled, "the answer"));
  await report("get", await api.tray.getById({ id: "slow" }));
)JS";

// Starting the watcher with stall makes it hold its answer to the registration. A window call must
// be answered while tray.new is still pending, and tray.new only once "answer_held" lets the
// answer go.
TEST(TrayServicesWindow, AStalledTrayHostDoesNotHoldTheWindow) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run";
    test::SessionBus bus;
    ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
    const auto run = run_with_tray_host(kStalledScript);
    ASSERT_TRUE(run.finished) << json(run.reports);
    ASSERT_FALSE(run.reports.contains("exception")) << run.reports.at("exception");
    // The title run_service_page gives the window, answered while the registration is held.
    EXPECT_EQ(run.reports.at("title_meanwhile"), "Vellomark Manager");
    EXPECT_EQ(run.reports.at("pending"), true);
    EXPECT_EQ(run.reports.at("settled"), json({{"ok", "slow"}}));
    EXPECT_EQ(run.reports.at("get")["id"], "slow");
}

}  // namespace
}  // namespace vellomark
