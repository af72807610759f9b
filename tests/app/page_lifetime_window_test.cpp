// What a page holds lives as long as the page: a new document in window "main" frees the images,
// menus, menu bar and tray icons of the one before, as it frees its listeners; and a page hears
// every close request, one that waits for a running command included.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "service_page.h"
#include "tray_watcher.h"

namespace vellomark {
namespace {

using nlohmann::json;

// Five documents each make an image, a menu bar and a tray icon, then reload; the sixth looks for
// them.
constexpr std::string_view kReloadScript = R"JS(
  const n = await native("load");
  if (n === 0) await native("watch");
  if (n < 5) {
    const image = await api.image.fromRgba(new Uint8Array(64 * 64 * 4), 64, 64);
    const menu = await api.menu.new({ kind: "Menu", items: [{ kind: "Submenu", text: "File", items: [{ kind: "MenuItem", text: "Open" }] }] });
    await api.menu.setAsWindowMenu({ rid: menu.rid });
    await api.tray.new({ id: "tray-" + n, icon: image });
    await native("remember", { image: image.rid, menu: menu.rid, tray: "tray-" + n });
    await until(async () => { const s = await native("seen"); return s.items.length === n + 1 && s.present; }, "the icon on the tray");
    location.reload();
    await new Promise(() => {});
  }
  const old = await native("remembered");
  await report("old_image", await attempt(() => internals.invoke("image.size", { rid: old.image })));
  await report("old_menu", await attempt(() => internals.invoke("menu.items", { rid: old.menu })));
  await report("old_tray", await api.tray.getById({ id: old.tray }));
  // The bar's removal reaches the layout on a later frame: wait for it, however loaded the machine.
  const sizes = async () => [await api.window.getCurrentWindow().innerSize(), await api.webview.getCurrentWebview().size(),
                             await api.webview.getCurrentWebview().position()];
  await report("sizes", await until(async () => { const s = await sizes(); return JSON.stringify(s[0]) === JSON.stringify(s[1]) && s; },
                                    "the web view to fill the window"));
  await report("live", await until(async () => { const s = await native("seen"); return s.live === 0 ? s : null; },
                                   "the old icons to leave the tray"));
)JS";

struct Remembered {
    int loads = 0;
    json last;
    std::unique_ptr<test::TrayWatcher> watcher;
};

TEST(PageLifetimeWindow, ANewDocumentFreesWhatThePageBeforeHeld) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run";
    test::SessionBus bus;
    ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
    auto state = std::make_shared<Remembered>();
    const auto run = test::run_service_page(
        kReloadScript, test::Caller::local,
        [state](std::string_view name, const json& args, shell::ShellApp&) -> json {
            if (name == "load") return state->loads++;
            if (name == "remember") {
                state->last = args;
                return nullptr;
            }
            if (name == "remembered") return state->last;
            return test::tray_hook(state->watcher, name, args).value_or(nullptr);
        });
    ASSERT_TRUE(run.finished) << json(run.reports);
    ASSERT_FALSE(run.reports.contains("exception")) << run.reports.at("exception");
    const auto& old_image = run.reports.at("old_image");
    ASSERT_TRUE(old_image.contains("err")) << old_image;
    EXPECT_TRUE(old_image["err"].get<std::string>().ends_with(" is invalid")) << old_image;
    const auto& old_menu = run.reports.at("old_menu");
    ASSERT_TRUE(old_menu.contains("err")) << old_menu;
    EXPECT_TRUE(old_menu["err"].get<std::string>().ends_with(" is invalid")) << old_menu;
    EXPECT_EQ(run.reports.at("old_tray"), nullptr);
    // The bar went: the web view fills the window again.
    const auto& sizes = run.reports.at("sizes");
    EXPECT_EQ(sizes[0], sizes[1]);
    EXPECT_EQ(sizes[2], json({{"x", 0}, {"y", 0}}));
    const auto& seen = run.reports.at("live");
    EXPECT_EQ(seen["items"].size(), 5u);
    EXPECT_EQ(seen["live"], 0);
}

// While a native command runs, a close request reaches the page's listeners; the window still
// waits for the command's answer before it closes.
constexpr std::string_view kCloseScript = R"JS(
  let heard = 0;
  await api.event.listen("window:close-requested", () => { heard += 1; });
  const slow = native("slow_command");
  await native("request_close");
  await until(() => heard > 0, "the close request");
  await report("heard", heard);
  await report("open", await native("window_open"));
  await native("end_slow_command");
  await report("answer", await slow);
  await new Promise(() => {});
)JS";

TEST(PageLifetimeWindow, ACloseRequestIsHeardWhileACommandRuns) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run";
    const auto run = test::run_service_page(
        kCloseScript, test::Caller::local,
        [](std::string_view name, const json&, shell::ShellApp& app) -> json {
            auto* window = app.find_window("main");
            if (name == "request_close") {
                gtk_window_close(GTK_WINDOW(window->native().window));
                return nullptr;
            }
            if (name == "window_open") return window != nullptr;
            return nullptr;
        });
    ASSERT_FALSE(run.reports.contains("exception")) << run.reports.at("exception");
    ASSERT_TRUE(run.reports.contains("heard")) << json(run.reports);
    EXPECT_EQ(run.reports.at("heard"), 1);
    EXPECT_EQ(run.reports.at("open"), true);
    // The window closed once the command had answered, not at the end of the page's script.
    EXPECT_FALSE(run.finished);
    EXPECT_FALSE(run.reports.contains("shell")) << run.reports.at("shell");
}

// Fifty menus, each with a 1 MiB item given inline, each closed: the window's memory does not keep
// them (it grew by about 60 MB when inline items were held by ids the page never had).
constexpr std::string_view kMenuMemoryScript = R"JS(
  const big = "x".repeat(1 << 20);
  const make = async () => {
    const menu = await api.menu.new({ kind: "Menu", items: [{ kind: "MenuItem", text: big }] });
    await internals.invoke("resources.close", { rid: menu.rid });
  };
  // Once first, so that what every call needs for a while is already there.
  for (let i = 0; i < 3; i++) await make();
  const before = await native("rss");
  for (let i = 0; i < 50; i++) await make();
  await report("growth_mib", ((await native("rss")) - before) / (1 << 20));
)JS";

TEST(PageLifetimeWindow, ClosedMenusKeepNoMemoryForTheirInlineItems) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run";
    const auto run = test::run_service_page(
        kMenuMemoryScript, test::Caller::local,
        [](std::string_view name, const json&, shell::ShellApp&) -> json {
            if (name != "rss") return nullptr;
            // Resident pages of this (the window's) process, from /proc/self/statm.
            std::ifstream statm("/proc/self/statm");
            long pages = 0, resident = 0;
            statm >> pages >> resident;
            return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
        });
    ASSERT_TRUE(run.finished) << json(run.reports);
    ASSERT_FALSE(run.reports.contains("exception")) << run.reports.at("exception");
    // 50 MiB would be kept if the items stayed; the bound leaves room for the allocator's ways.
    EXPECT_LT(run.reports.at("growth_mib").get<double>(), 25.0) << run.reports.at("growth_mib");
}

}  // namespace
}  // namespace vellomark
