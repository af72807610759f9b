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

struct CloseState {
    GtkWidget* window;
    Watcher watcher;
    std::shared_ptr<json> closed;
};

// Whether the last icon has left the bus, asked until it has (with a generous bound); the
// watcher asks from its own thread, so the window's thread may wait here.
bool gone_from_bus(test::TrayWatcher& watcher) {
    for (int i = 0; i < 100; ++i) {
        watcher.refresh();
        g_usleep(100 * 1000);
        if (watcher.seen().value("present", true) == false) return true;
    }
    return false;
}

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
    auto closed = std::make_shared<json>(nullptr);
    const auto run = test::run_service_page(
        kScript, test::Caller::local,
        [watcher, closed](std::string_view name, const json& args, shell::ShellApp& app) -> json {
            if (name == "watch") {
                *watcher = std::make_unique<test::TrayWatcher>();
                return nullptr;
            }
            if (!*watcher) return nullptr;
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
            if (name == "seen") {
                auto seen = (*watcher)->seen();
                (*watcher)->refresh();
                return seen;
            }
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
    EXPECT_EQ(first["item"]["status"], "Active");
    EXPECT_EQ(first["item"]["itemIsMenu"], true);
    // ARGB in network order: opaque red, then blue at half alpha.
    EXPECT_EQ(first["item"]["icon"], json::parse("[[2,1,[255,255,0,0,128,0,0,255]]]"));
    EXPECT_EQ(first["menu"]["children"][0]["label"], "Show__window");
    EXPECT_EQ(first["menu"]["children"][1]["label"], "Auto");
    EXPECT_EQ(first["menu"]["children"][1]["checked"], true);

    EXPECT_EQ(run.reports.at("updated")["itemIsMenu"], false);
    EXPECT_EQ(run.reports.at("bad_flag"),
              json({{"err",
                     "invalid args `visible` for command `tray.set_visible`: command "
                     "tray.set_visible missing "
                     "required key visible"}}));
    EXPECT_EQ(run.reports.at("clicks"), json::parse(R"([{"id":"main-tray","button":"left"}])"));
    EXPECT_EQ(run.reports.at("picked"), json({"show"}));
    EXPECT_EQ(run.reports.at("get"), run.reports.at("tray"));
    EXPECT_EQ(run.reports.at("removed"), json({true, false, nullptr}));
    EXPECT_EQ(run.reports.at("gone"), true);
    EXPECT_TRUE(run.reports.at("closed_rid")["err"].get<std::string>().ends_with(" is invalid"));
}

}  // namespace
}  // namespace vellomark
