// The application and event services in a real window: a page in window "main" calls them through
// the real bridge, router and page services, and the values are checked against the context and
// GTK.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

#include "service_page.h"

namespace vellomark {
namespace {

using nlohmann::json;
using test::Caller;

// Relies on the window labelled "main" being present, and casts its native handle to a GTK window
// so the test can call GTK on it directly.
GtkWindow* main_window(shell::ShellApp& app) {
    return static_cast<GtkWindow*>(app.find_window("main")->native().window);
}

// Builds "major.minor.micro" from the WebKit runtime, so 2, 40 and 5 give "2.40.5";
// getShellVersion is expected to return exactly this text.
std::string runtime_version() {
    return std::to_string(webkit_get_major_version()) + "." +
           std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
}

// native("close") hands control to the C++ callback below. The close listener is checked twice:
// while it listens, one payload with label "main" must arrive; after stop(), a second close must
// leave the count at 1.
constexpr std::string_view kApplicationScript = R"JS(
  await report("labels", [api.window.getCurrentWindow().label, api.webview.getCurrentWebview().label]);
  await report("app", [await api.app.getName(), await api.app.getVersion(), await api.app.getIdentifier(),
                       await api.app.getShellVersion(), await api.app.getBundleType()]);
  await report("title", await api.window.getCurrentWindow().title());
  await report("other_title", await attempt(() => api.window.getWindow("other").title()));
  await report("set_title", await attempt(() => api.window.getCurrentWindow().setTitle("x")));
  await report("open_path", await attempt(() => api.opener.openPath("/etc")));
  const closes = [];
  const stop = await api.app.onCloseRequested((e) => closes.push(e.payload));
  await native("close");
  await until(() => closes.length > 0, "the close request");
  await report("close", closes);
  await stop();
  await native("close");
  await flush();
  await report("after_stop", closes.length);
)JS";

// The close as the title bar's button makes it; the test keeps the window open afterwards.
json close_but_keep(shell::ShellApp& app) {
    GtkWindow* window = main_window(app);
    // Returning TRUE from delete-event stops the default handler, so the window stays open and the
    // script can go on after the close request.
    g_signal_connect(window, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) { return TRUE; }), nullptr);
    // gtk_window_close emits delete-event just as a title-bar click does, and that event is what
    // reaches onCloseRequested.
    gtk_window_close(window);
    return nullptr;
}

TEST(AppServicesWindow, BothCallersReachTheApplicationServices) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run";
    // The local page and the remote manager page must get the same answers from every service.
    for (const auto caller : {Caller::local, Caller::remote}) {
        const auto run =
            test::run_service_page(kApplicationScript, caller,
                                   [](std::string_view name, const json&, shell::ShellApp& app) {
                                       // Only "close" has a native side here; every other name
                                       // returns null.
                                       return name == "close" ? close_but_keep(app) : nullptr;
                                   });
        const char* who = caller == Caller::local ? "local page" : "remote manager page";
        // Without finished the reports are incomplete and every later lookup would fail, so the
        // ASSERT ends the whole test at this point.
        ASSERT_TRUE(run.finished) << who << json(run.reports);
        // at("exception") would throw if the key were absent, but the message is only built when
        // the expectation fails, which is when the key is present.
        EXPECT_FALSE(run.reports.contains("exception"))
            << who << ": " << run.reports.at("exception");
        EXPECT_EQ(run.reports.at("labels"), json({"main", "main"})) << who;
        // The bundle type is expected to come back as null.
        EXPECT_EQ(run.reports.at("app"), json({"Vellomark EA Manager", "1.2.0",
                                               "Vellomark.Vellomark", runtime_version(), nullptr}))
            << who;
        EXPECT_EQ(run.reports.at("title"), "Vellomark Manager") << who;
        // Errors reach the page through attempt as {"err": text}. Asking for an unknown window
        // names it in the error.
        EXPECT_EQ(run.reports.at("other_title"), json({{"err", "window not found: other"}})) << who;
        // Reading the title is allowed, while setting it and opening a path are refused by the
        // ACL.
        EXPECT_EQ(run.reports.at("set_title"),
                  json({{"err", "Command window.set_title not allowed by ACL"}}))
            << who;
        EXPECT_EQ(run.reports.at("open_path"),
                  json({{"err", "Command opener.open_path not allowed by ACL"}}))
            << who;
        // Exactly one close payload with label "main"; the close sent after stop() adds nothing.
        EXPECT_EQ(run.reports.at("close"), json::array({{{"label", "main"}}})) << who;
        EXPECT_EQ(run.reports.at("after_stop"), 1) << who;
    }
}

// The first payload holds U+2028 and an escaped closing script tag, text that must reach the
// listener unchanged. emitTo "other" still reaches this page's listener, as the expected `got`
// shows. The emit of 4 after stop() must not show up.
constexpr std::string_view kEventScript = R"JS(
  const got = [];
  const stop = await api.event.listen("ping", (e) => got.push([e.event, e.payload]));
  await api.event.emit("ping", { n: "\u2028<\/script>" });
  await api.event.emitTo("main", "ping", 2);
  await api.event.emitTo("other", "ping", 3);
  await until(() => got.length >= 3, "the page's own events");
  await stop();
  await api.event.emit("ping", 4);
  await report("bad_name", await attempt(() => api.event.emit("no spaces", 1)));

  const sizes = [];
  await api.window.getCurrentWindow().onResized((e) => sizes.push(e.payload));
  await native("resize");
  await until(() => sizes.length > 0, "the resize event");
  await report("resized", sizes[sizes.length - 1]);
  await report("inner_size", await api.window.getCurrentWindow().innerSize());

  const moves = [];
  await api.window.getCurrentWindow().onMoved((e) => moves.push(e.payload));
  await native("move");
  await until(() => moves.length > 0, "the move event");
  await report("moved", [moves[moves.length - 1], await api.window.getCurrentWindow().innerPosition()]);

  const themes = [];
  await api.window.getCurrentWindow().onThemeChanged((e) => themes.push(e.payload));
  await native("dark");
  await until(() => themes.length > 0, "the theme event");
  await report("theme", [themes, await api.window.getCurrentWindow().theme()]);
  await flush();
  await report("got", got);
)JS";

TEST(AppServicesWindow, EventsGoBothWaysBetweenThePageAndTheNativeSide) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run";
    const auto run = test::run_service_page(
        kEventScript, Caller::local,
        [](std::string_view name, const json&, shell::ShellApp& app) -> json {
            // Each native step changes GTK state directly, so the event comes from the window
            // system and not from the page.
            if (name == "resize") gtk_window_resize(main_window(app), 640, 480);
            if (name == "move") gtk_window_move(main_window(app), 100, 120);
            if (name == "dark") {
                // Setting the dark preference on the default GTK settings is what the page must
                // see as a theme change to "dark".
                g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE,
                             nullptr);
            }
            return nullptr;
        });
    ASSERT_TRUE(run.finished) << json(run.reports);
    EXPECT_FALSE(run.reports.contains("exception")) << run.reports.at("exception");
    // Three events in emit order; the value 4 and the rejected name are absent.
    EXPECT_EQ(run.reports.at("got"),
              json::parse(R"([["ping",{"n":"\u2028</script>"}],["ping",2],["ping",3]])"));
    EXPECT_EQ(
        run.reports.at("bad_name"),
        json({{"err",
               "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."}}));
    EXPECT_EQ(run.reports.at("resized"), json({{"width", 640}, {"height", 480}}));
    EXPECT_EQ(run.reports.at("inner_size"), json({{"width", 640}, {"height", 480}}));
    // The move event and innerPosition must both give the 100,120 passed to gtk_window_move.
    EXPECT_EQ(run.reports.at("moved"), json({{{"x", 100}, {"y", 120}}, {{"x", 100}, {"y", 120}}}));
    EXPECT_EQ(run.reports.at("theme"), json({{"dark"}, "dark"}));
}

}  // namespace
}  // namespace vellomark
