// The window options take effect in a real shell under Xvfb: each set of options opens the shell in
// a process of its own, and the window reports what GTK, WebKit and the X server say of it once its
// page has loaded.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "process.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/local_origin.h"

// Last: Xlib defines macros (None, Bool) that clash with the headers above.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace vellomark {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The page reads what an earlier run kept, keeps a value of its own, and names both in its title.
constexpr std::string_view kPage = R"HTML(<!doctype html><html><head><meta charset="utf-8"></head>
<body><script>
let kept = "none";
try {
  kept = localStorage.getItem("kept") || "none";
  localStorage.setItem("kept", "kept-before");
} catch (e) {
  kept = "error " + e;
}
document.title = "ready " + kept;
</script></body></html>)HTML";

// The Motif window-manager hints as X holds them: flags, then the functions word.
constexpr unsigned long kMwmHintsFunctions = 1;
constexpr unsigned long kMwmFuncAll = 1;
constexpr unsigned long kMwmFuncResize = 2;
constexpr unsigned long kMwmFuncMinimize = 8;
constexpr unsigned long kMwmFuncMaximize = 16;
constexpr unsigned long kMwmFuncClose = 32;

// The functions the window manager is told the window offers, as one word without the "all" bit:
// with that bit set the others name the functions taken away.
unsigned long offered_functions(GdkWindow* window) {
    const unsigned long everything =
        kMwmFuncResize | kMwmFuncMinimize | kMwmFuncMaximize | kMwmFuncClose;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(window));
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int got = XGetWindowProperty(display, GDK_WINDOW_XID(window),
                                       XInternAtom(display, "_MOTIF_WM_HINTS", False), 0, 5, False,
                                       AnyPropertyType, &type, &format, &count, &after, &data);
    unsigned long offered = everything;
    if (got == Success && data != nullptr && format == 32 && count >= 2) {
        const auto* hints = reinterpret_cast<const unsigned long*>(data);
        if ((hints[0] & kMwmHintsFunctions) != 0) {
            offered =
                (hints[1] & kMwmFuncAll) != 0 ? everything & ~hints[1] : hints[1] & everything;
        }
    }
    if (data != nullptr) XFree(data);
    return offered;
}

// Sends Ctrl with + to the toplevel the way the X server would, for GTK to route to the focus.
void press_ctrl_plus(GtkWidget* window) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->key.send_event = FALSE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = GDK_CONTROL_MASK;
    event->key.keyval = GDK_KEY_plus;
    GdkKeymapKey* keys = nullptr;
    gint n_keys = 0;
    if (gdk_keymap_get_entries_for_keyval(
            gdk_keymap_get_for_display(gtk_widget_get_display(window)), GDK_KEY_plus, &keys,
            &n_keys) &&
        n_keys > 0) {
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        event->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    gdk_event_set_device(
        event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(window))));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

struct Probe {
    shell::NativeWindow native;
    json seen;
    std::chrono::steady_clock::time_point end;
};

// Once the page has set its title, reads what the window became and ends the run.
gboolean look_when_loaded(gpointer data) {
    auto& probe = *static_cast<Probe*>(data);
    if (std::chrono::steady_clock::now() > probe.end) {
        probe.seen["timed_out"] = true;
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    auto* window = static_cast<GtkWidget*>(probe.native.window);
    auto* view = static_cast<WebKitWebView*>(probe.native.web_view);
    if (window == nullptr || view == nullptr || !gtk_widget_get_mapped(window))
        return G_SOURCE_CONTINUE;
    const char* title = webkit_web_view_get_title(view);
    if (title == nullptr || !std::string_view(title).starts_with("ready "))
        return G_SOURCE_CONTINUE;

    probe.seen["kept"] = std::string(title).substr(6);
    probe.seen["deletable"] = gtk_window_get_deletable(GTK_WINDOW(window)) != FALSE;
    probe.seen["resizable"] = gtk_window_get_resizable(GTK_WINDOW(window)) != FALSE;
    const unsigned long functions = offered_functions(gtk_widget_get_window(window));
    probe.seen["minimize"] = (functions & kMwmFuncMinimize) != 0;
    probe.seen["maximize"] = (functions & kMwmFuncMaximize) != 0;
    probe.seen["resize"] = (functions & kMwmFuncResize) != 0;
    probe.seen["close"] = (functions & kMwmFuncClose) != 0;
    probe.seen["developer_extras"] =
        webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)) != FALSE;
    gtk_widget_grab_focus(GTK_WIDGET(view));
    const double before = webkit_web_view_get_zoom_level(view);
    press_ctrl_plus(window);
    probe.seen["zoomed"] = webkit_web_view_get_zoom_level(view) > before;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

// Opens the shell with `window` in a process of its own; what it saw, or why it saw nothing.
json open_window(shell::WindowOptions window) {
    window.label = "main";
    window.title = "Window options test";
    window.width = 400;
    window.height = 300;
    window.start_url = std::string(shell::kLocalOrigin) + "/index.html";
    const auto text = testing::run_in_child([&] {
        Probe probe{.end = std::chrono::steady_clock::now() + std::chrono::seconds(120)};
        guint poll = 0;
        shell::ShellOptions options{
            .window = window,
            .local_scheme = std::string(shell::kLocalScheme),
            .serve_local =
                [](std::string_view) {
                    return std::optional<shell::LocalResponse>(shell::LocalResponse{
                        .content_type = "text/html", .body = {kPage.begin(), kPage.end()}});
                },
            .setup = [&](shell::ShellApp& app) -> std::expected<void, std::string> {
                probe.native = app.find_window("main")->native();
                poll = g_timeout_add(50, &look_when_loaded, &probe);
                return {};
            },
        };
        if (auto ran = shell::run_gtk_shell(std::move(options)); !ran) {
            probe.seen["shell"] = ran.error().text;
        }
        return probe.seen.dump();
    });
    if (!text) return json{{"process", "the window's process died"}};
    return json::parse(*text, nullptr, false);
}

struct Case {
    const char* name;
    shell::WindowOptions options;
    json expected;  // each key as the window must report it
};

TEST(WindowOptionsWindow, EachOptionTakesEffect) {
    const Case cases[] = {
        {"defaults",
         {.incognito = true},
         {{"deletable", true},
          {"resizable", true},
          {"minimize", true},
          {"maximize", true},
          {"resize", true},
          {"close", true},
          {"developer_extras", false},
          {"zoomed", false}}},
        {"not closable",
         {.closable = false, .incognito = true},
         {{"deletable", false},
          {"close", false},
          {"minimize", true},
          {"maximize", true},
          {"resizable", true}}},
        {"not minimizable",
         {.minimizable = false, .incognito = true},
         {{"minimize", false}, {"maximize", true}, {"close", true}, {"deletable", true}}},
        {"not maximizable",
         {.maximizable = false, .incognito = true},
         {{"maximize", false}, {"minimize", true}, {"resize", true}, {"resizable", true}}},
        {"not resizable",
         {.resizable = false, .incognito = true},
         {{"resizable", false},
          {"resize", false},
          {"maximize", false},
          {"minimize", true},
          {"close", true}}},
        {"zoom keys and developer tools",
         {.zoom_hotkeys = true, .incognito = true, .developer_tools = true},
         {{"zoomed", true}, {"developer_extras", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const json seen = open_window(c.options);
        ASSERT_FALSE(seen.contains("timed_out")) << seen.dump();
        for (const auto& [key, value] : c.expected.items()) {
            EXPECT_EQ(seen.value(key, json()), value) << key << " in " << seen.dump();
        }
    }
}

// The page's storage outlives the run in the data folder, and never in a private window.
TEST(WindowOptionsWindow, PageDataIsKeptOnlyOutsidePrivateBrowsing) {
    // A folder of our own, made new, so no one else's files can stand in for what the page kept.
    std::string name = (fs::temp_directory_path() / "vellomark-window-options-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    const fs::path folder = name;
    struct Run {
        bool incognito;
        std::string kept;  // what the page finds of the run before
    };
    const Run runs[] = {
        {false, "none"},
        {false, "kept-before"},
        // A private window finds nothing, though the folder holds what the runs before kept.
        {true, "none"},
    };
    int index = 0;
    for (const auto& run : runs) {
        SCOPED_TRACE(index++);
        const json seen =
            open_window({.incognito = run.incognito, .data_directory = folder.string()});
        EXPECT_EQ(seen.value("kept", json()), run.kept) << seen.dump();
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace vellomark
