// The window and web-view services in a real window: a page in window "main" asks them, and each
// answer is checked against what GTK and GDK report for the same window at the same moment.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

#include "service_page.h"
// Last: Xlib's macros (None, Bool) would break the headers above.
#include <gdk/gdkx.h>

namespace vellomark {
namespace {

using nlohmann::json;

// Builds a monitor in the same JSON shape the monitor queries answer with, so the test can compare
// whole objects: geometry and work area as GDK reports them, the model as the name (or null when
// GDK has none), and the scale factor. Key names and nesting must match exactly, because EXPECT_EQ
// compares the whole value.
json monitor_json(GdkMonitor* monitor) {
    GdkRectangle area{};
    GdkRectangle work{};
    gdk_monitor_get_geometry(monitor, &area);
    gdk_monitor_get_workarea(monitor, &work);
    const char* model = gdk_monitor_get_model(monitor);
    return {{"name", model != nullptr ? json(model) : json()},
            {"position", {{"x", area.x}, {"y", area.y}}},
            {"size", {{"width", area.width}, {"height", area.height}}},
            {"workArea",
             {{"position", {{"x", work.x}, {"y", work.y}}},
              {"size", {{"width", work.width}, {"height", work.height}}}}},
            {"scaleFactor", gdk_monitor_get_scale_factor(monitor)}};
}

// GTK's own view of window "main" (scale 1 under Xvfb, so physical equals logical).
json gtk_view(shell::ShellApp& app) {
    // The shell hands out the native handles for window "main"; they are cast to their GTK types
    // here.
    const auto native = app.find_window("main")->native();
    auto* window = static_cast<GtkWindow*>(native.window);
    GtkWidget* widget = GTK_WIDGET(window);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    int width = 0, height = 0, x = 0, y = 0;
    // gtk_window_get_size gives the client area, and gdk_window_get_origin gives its top-left
    // corner in root-window coordinates, which is what innerPosition is compared with.
    gtk_window_get_size(window, &width, &height);
    gdk_window_get_origin(gdk, &x, &y);
    GtkAllocation view{};
    // The web view's allocation is in GTK's own layout coordinates; the test compares it with what
    // view.position() and view.size() answer.
    gtk_widget_get_allocation(GTK_WIDGET(native.web_view), &view);
    GdkDisplay* display = gtk_widget_get_display(widget);
    int px = 0, py = 0;
    // The pointer of the display's default seat, in screen coordinates; the screen out-parameter
    // is not wanted, so it is null.
    gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), nullptr,
                            &px, &py);
    auto monitors = json::array();
    // Monitors are listed in display order, and the test treats index 0 as the primary monitor.
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    }
    return {{"scale", gtk_widget_get_scale_factor(widget)},
            {"inner_size", {{"width", width}, {"height", height}}},
            {"inner_position", {{"x", x}, {"y", y}}},
            {"title", gtk_window_get_title(window)},
            {"focused", gtk_window_has_toplevel_focus(window) != FALSE},
            {"maximized", gtk_window_is_maximized(window) != FALSE},
            {"resizable", gtk_window_get_resizable(window) != FALSE},
            {"decorated", gtk_window_get_decorated(window) != FALSE},
            {"visible", gtk_widget_get_visible(widget) != FALSE},
            {"monitors", monitors},
            {"current_monitor", monitor_json(gdk_display_get_monitor_at_window(display, gdk))},
            {"cursor", {{"x", px}, {"y", py}}},
            {"webview_position", {{"x", view.x}, {"y", view.y}}},
            {"webview_size", {{"width", view.width}, {"height", view.height}}}};
}

// A real click in the middle of the window, as the user makes it, or the pointer moved off it.
json click(shell::ShellApp& app, bool away) {
    // xdotool addresses X windows by their XID, so the XID is read from the widget's GdkWindow.
    auto* window = static_cast<GtkWidget*>(app.find_window("main")->native().window);
    const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(window));
    // Moving to 5, 5 on the root puts the pointer outside the window, which sits at 290, 237. The
    // --window offsets are relative to the window: 350, 275 is half of 700 x 550, its middle.
    const std::string command =
        away ? "xdotool mousemove 5 5"
             : "xdotool mousemove --window " + std::to_string(xid) + " 350 275 click 1";
    int status = 0;
    // The command runs without a shell and its output is dropped. The wait status goes back to the
    // page as a number, and the script never reads it.
    g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr);
    return status;
}

// native(name) reaches the handler passed to run_service_page, and report(key, value) fills
// run.reports. The GTK view is taken once the window is visible and before the queries run, so
// both describe the same moment. The focus steps run last, because they move the pointer and
// change the focus.
constexpr std::string_view kScript = R"JS(
  const win = api.window.getCurrentWindow();
  const view = api.webview.getCurrentWebview();
  await until(async () => (await native("gtk")).visible, "the window to show");
  const gtk = await native("gtk");
  const ask = async (names) => {
    const out = {};
    for (const name of names) out[name] = await win[name]();
    return out;
  };
  await report("queries", await ask(["scaleFactor", "innerSize", "innerPosition", "title", "isMaximized",
    "isResizable", "isMaximizable", "isMinimizable", "isClosable", "isDecorated", "isVisible", "isEnabled",
    "isFullscreen", "isMinimized", "isAlwaysOnTop", "theme", "availableMonitors", "currentMonitor",
    "cursorPosition"]));
  await report("outer", [await win.outerSize(), await win.outerPosition()]);
  await report("primary", await win.primaryMonitor());
  await report("at_point", [await win.monitorFromPoint({ x: 10, y: 10 }), await win.monitorFromPoint({ x: -5, y: 10 })]);
  await report("list", [await api.window.list(), await api.webview.list()]);
  await report("view", [await view.position(), await view.size()]);
  await report("devtools", await attempt(() => view.internalToggleDevtools()));
  await report("unknown", [await attempt(() => api.window.getWindow("nope").innerSize()),
    await attempt(() => api.webview.getWebview("nope").size())]);
  await report("gtk", gtk);

  const focus = [];
  await win.onFocusChanged((e) => focus.push(e.payload));
  // Without a window manager the focus follows the pointer: off the window first, then a click on it.
  await native("pointer_out");
  await report("unfocused", await until(async () => !(await win.isFocused()) ? "yes" : null, "the focus to go"));
  await native("click");
  await report("focused", await until(() => win.isFocused(), "focus after the click"));
  await report("focus_event", await until(() => focus.includes(true), "the focus event"));
  await report("gtk_after_click", await native("gtk"));
)JS";

// Compares each window-service answer with GTK where GTK knows the value, and with the program's
// fixed settings where it does not.
TEST(WindowServicesWindow, QueriesAnswerWhatGtkReports) {
    // Without an X display there is no window to open, so the test is skipped rather than failed.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run";
    // "gtk" answers with GTK's view. Every other name clicks, and "pointer_out" (away = true) only
    // moves the pointer off the window.
    const auto run = test::run_service_page(
        kScript, test::Caller::local,
        [](std::string_view name, const json&, shell::ShellApp& app) -> json {
            if (name == "gtk") return gtk_view(app);
            return click(app, name == "pointer_out");
        });
    // finished is false when the script stopped early; the reports gathered so far are printed to
    // show where it stopped.
    ASSERT_TRUE(run.finished) << json(run.reports);
    ASSERT_FALSE(run.reports.contains("exception")) << run.reports.at("exception");
    const auto& gtk = run.reports.at("gtk");
    const auto& q = run.reports.at("queries");
    // The window as the program makes it: 700 x 550 at scale 1, centred on the 1280 x 1024 screen.
    EXPECT_EQ(q["scaleFactor"], 1);
    EXPECT_EQ(q["innerSize"], json({{"width", 700}, {"height", 550}}));
    EXPECT_EQ(q["innerSize"], gtk["inner_size"]);
    EXPECT_EQ(q["innerPosition"], gtk["inner_position"]);
    // Centred: (1280 - 700) / 2 = 290 and (1024 - 550) / 2 = 237.
    EXPECT_EQ(q["innerPosition"], json({{"x", 290}, {"y", 237}}));
    EXPECT_EQ(q["title"], "Vellomark Manager");
    EXPECT_EQ(q["isMaximized"], gtk["maximized"]);
    EXPECT_EQ(q["isResizable"], true);
    EXPECT_EQ(q["isMaximizable"], true);
    EXPECT_EQ(q["isMinimizable"], true);
    EXPECT_EQ(q["isClosable"], true);
    EXPECT_EQ(q["isDecorated"], gtk["decorated"]);
    EXPECT_EQ(q["isVisible"], true);
    EXPECT_EQ(q["isEnabled"], true);
    EXPECT_EQ(q["isFullscreen"], false);
    EXPECT_EQ(q["isMinimized"], false);
    EXPECT_EQ(q["isAlwaysOnTop"], false);
    EXPECT_EQ(q["theme"], "light");
    // Whole arrays are compared, so order, names, work areas and scale factors must all agree.
    EXPECT_EQ(q["availableMonitors"], gtk["monitors"]);
    EXPECT_EQ(q["currentMonitor"], gtk["current_monitor"]);
    EXPECT_EQ(q["currentMonitor"]["size"], json({{"width", 1280}, {"height", 1024}}));
    EXPECT_EQ(q["cursorPosition"], gtk["cursor"]);
    // Without a window manager there is no frame: the outer box is the inner one.
    EXPECT_EQ(run.reports.at("outer"), json({gtk["inner_size"], gtk["inner_position"]}));
    EXPECT_EQ(run.reports.at("primary"), gtk["monitors"][0]);
    // (10, 10) lies on the first monitor; (-5, 10) lies left of the screen and falls on no
    // monitor, so the answer is null.
    EXPECT_EQ(run.reports.at("at_point"), json({gtk["monitors"][0], nullptr}));
    EXPECT_EQ(run.reports.at("list"),
              json::parse(R"([["main"],[{"label":"main","windowLabel":"main"}]])"));
    EXPECT_EQ(run.reports.at("view"), json({gtk["webview_position"], gtk["webview_size"]}));
    // The web view fills the whole 700 x 550 client area.
    EXPECT_EQ(run.reports.at("view")[1], json({{"width", 700}, {"height", 550}}));
    EXPECT_EQ(run.reports.at("devtools"), json({{"err", "developer tools are off in this build"}}));
    EXPECT_EQ(
        run.reports.at("unknown"),
        json::parse(R"([{"err":"window not found: nope"},{"err":"webview not found: nope"}])"));
    // The script reports "yes" only once isFocused turned false after the pointer left the window.
    EXPECT_EQ(run.reports.at("unfocused"), "yes");
    EXPECT_EQ(run.reports.at("focused"), true);
    EXPECT_EQ(run.reports.at("focus_event"), true);
    // GTK itself also saw the focus after the click, so the service is not the only one that says
    // so.
    EXPECT_EQ(run.reports.at("gtk_after_click")["focused"], true);
}

// At scale 2 a window at an odd position is where the X server has it, to the pixel, and the theme
// is the one GTK draws with, chosen here through GTK_THEME.
constexpr std::string_view kScaledScript = R"JS(
  const win = api.window.getCurrentWindow();
  await native("move", { x: 291, y: 137 });
  await report("inner", await until(async () => {
    const p = await win.innerPosition();
    return p.x === 291 && p.y === 137 ? p : null;
  }, "the window at 291, 137"));
  await report("outer", await win.outerPosition());
  await report("scale", await win.scaleFactor());
  await report("theme", await win.theme());
)JS";

// Uses a move done straight in X pixels and reads the position back through the window service.
// The window is at scale 2, so an odd pixel cannot be halved exactly.
TEST(WindowServicesWindow, OddPositionsAtScaleTwoAndTheThemeGtkDrawsWith) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run";
    // Read by the window's process, which starts after them.
    setenv("GDK_SCALE", "2", 1);
    // Both variables must be set before run_service_page starts the window's process.
    setenv("GTK_THEME", "Adwaita:dark", 1);
    const auto run = test::run_service_page(
        kScaledScript, test::Caller::local,
        [](std::string_view name, const json& args, shell::ShellApp& app) -> json {
            // Every call answers null. Only "move" acts, and the page then polls innerPosition
            // until it reads 291, 137.
            if (name == "move") {
                auto* widget = static_cast<GtkWidget*>(app.find_window("main")->native().window);
                GdkWindow* gdk = gtk_widget_get_window(widget);
                // In the X server's own pixels, which GDK at scale 2 cannot name.
                XMoveWindow(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), args["x"].get<int>(),
                            args["y"].get<int>());
                // Sends the request at once instead of leaving it in Xlib's output buffer, so the
                // page's polling sees the move.
                XFlush(GDK_WINDOW_XDISPLAY(gdk));
            }
            return nullptr;
        });
    // Cleared after the run, so tests that run later in this process start without scale 2 or the
    // dark theme.
    unsetenv("GDK_SCALE");
    unsetenv("GTK_THEME");
    ASSERT_TRUE(run.finished) << json(run.reports);
    ASSERT_FALSE(run.reports.contains("exception")) << run.reports.at("exception");
    // 2 comes from GDK_SCALE; a position of 291, 137 at that scale shows the answer stays in
    // physical pixels.
    EXPECT_EQ(run.reports.at("scale"), 2);
    EXPECT_EQ(run.reports.at("inner"), json({{"x", 291}, {"y", 137}}));
    // No window manager here: no frame around the client area.
    EXPECT_EQ(run.reports.at("outer"), json({{"x", 291}, {"y", 137}}));
    // "dark" follows the Adwaita:dark variant set through GTK_THEME.
    EXPECT_EQ(run.reports.at("theme"), "dark");
}

}  // namespace
}  // namespace vellomark
