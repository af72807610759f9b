// The real bridge in a real web view under Xvfb: the local page calls commands and page services
// through it, and a page of another origin never gets to call, not even while the window is on
// its way back to the remote manager and that way fails. The local page reports through a
// "test.report" call that the test takes before the router sees it; the foreign page, which has
// no working bridge, reports through its document title.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/call_router.h"
#include "app_context/app_context.h"
#include "commands/native_commands.h"
#include "net/support/http_server.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/js_string.h"
#include "shell/local_origin.h"

namespace vellomark {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// These helpers are shared by the local page and the remote manager page. report sends k and v (as
// a string) through the bridge as "test.report", which run_window answers before routing. attempt
// turns a call into "ok <json>" or "err <message>".
constexpr std::string_view kReport = R"JS(
  const report = (k, v) => window.__VELLOMARK_INTERNALS__.invoke("test.report", { k, v: String(v) });
  const attempt = async (f) => { try { return "ok " + JSON.stringify(await f()); } catch (e) { return "err " + e; } };
  const invoke = (cmd, args) => window.__VELLOMARK_INTERNALS__.invoke(cmd, args);
)JS";

// Parent folders are made first so a file can be placed deep inside a fresh prefix; binary mode
// keeps the bytes exactly as given.
void write_file(const fs::path& path, std::string_view content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A Wine prefix's roaming folder with two terminals that hold the EA: one plain, one whose
// folder name holds U+FFFD, the text a lone surrogate becomes.
struct Terminals {
    fs::path roaming;
    fs::path plain;
    fs::path replaced;
    Terminals() {
        // The folder name holds the process id and the test name, so parallel runs and the
        // separate tests here never share a prefix.
        roaming = fs::temp_directory_path() /
                  ("vellomark-bridge-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        plain = roaming / "MetaQuotes/Terminal/T1";
        replaced = roaming / "MetaQuotes/Terminal/T\xEF\xBF\xBD";
        // Both terminals get the same EA file; which one loses it shows where a lone surrogate in
        // a path ends up.
        for (const auto& terminal : {plain, replaced}) {
            write_file(terminal / "MQL5/Experts/Vellomark-MT5-EA_v1.2.0.ex5", "EA 1.2.0");
        }
    }
    // The whole prefix is removed when the test's Terminals goes out of scope.
    ~Terminals() { fs::remove_all(roaming); }
};

struct Outcome {
    std::map<std::string, std::string> reports;  // from "test.report" calls
    std::vector<shell::PageCall> routed;         // every call the router saw
    // Set when the 120-second bound passed before done returned true.
    bool timed_out = false;
};

struct Window {
    std::string start_url;
    std::string remote_manager_url;
    std::function<std::optional<shell::LocalResponse>(std::string_view)> serve_local;
    // Asked every 50 ms on the main thread; true ends the run.
    std::function<bool(const Outcome&)> done;
};

// Runs one window with the real router over `terminals` until `window.done` or a generous bound.
Outcome run_window(const Terminals& terminals, const Window& window) {
    Outcome outcome;
    // The context and the caller check are built from the same remote manager URL, so both agree
    // on which origin counts as the remote manager.
    auto context = create_app_context(window.remote_manager_url);
    EXPECT_TRUE(context.has_value());
    auto check = shell::CallerCheck::create({.remote_manager_url = window.remote_manager_url});
    EXPECT_TRUE(check.has_value());
    // roaming_folder points the commands at the temporary prefix, so scan and uninstall only ever
    // touch the files Terminals made.
    const CallRouter router(*context,
                            CommandEnv{.roaming_folder = terminals.roaming.string(),
                                       .portal_url = "http://127.0.0.1:9"},
                            native_commands(), std::move(*check));
    // Built apart from the options: g++ 12 -O2 warns falsely of an uninitialized start_url when
    // it is made inside the nested initializer.
    shell::WindowOptions window_options{.label = "main",
                                        .title = "Bridge test",
                                        .width = 400,
                                        .height = 300,
                                        .incognito = true,
                                        .start_url = window.start_url};
    // Only the local origin and the remote manager get the bridge. document_start_scripts put the
    // page API in place before the page's own scripts run, which the "api" report checks.
    shell::ShellOptions options{
        .window = std::move(window_options),
        .local_scheme = std::string(shell::kLocalScheme),
        .serve_local = window.serve_local,
        .bridge_origins = {std::string(shell::kLocalOrigin), window.remote_manager_url},
        .document_start_scripts = {context->page_api_scripts.begin(),
                                   context->page_api_scripts.end()},
        .on_call = [&](const shell::PageCall& call, shell::ShellApp& app) -> shell::CallRoute {
            // test.report is answered here and never reaches the router or `routed`, so `routed`
            // lists only the calls under test.
            if (call.name == "test.report") {
                const auto args = nlohmann::json::parse(call.payload);
                // A later report with the same key overwrites the earlier one.
                outcome.reports[args["k"]] = args["v"];
                return shell::PageReply{.ok = true, .json = "null"};
            }
            outcome.routed.push_back(call);
            return router.route(call, app);
        },
        .setup = {},
    };
    // watch lives on this stack frame until g_source_remove below, so the pointer handed to the
    // timeout stays valid for the whole time the main loop runs.
    struct Watch {
        const Window* window;
        Outcome* outcome;
        std::chrono::steady_clock::time_point end;
    } watch{&window, &outcome, std::chrono::steady_clock::now() + std::chrono::seconds(120)};
    const guint poll = g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
            auto& w = *static_cast<Watch*>(data);
            // done is checked before the deadline, so a run that finishes on its last tick is not
            // marked as timed out.
            if (w.window->done(*w.outcome)) {
                gtk_main_quit();
            } else if (std::chrono::steady_clock::now() > w.end) {
                w.outcome->timed_out = true;
                gtk_main_quit();
            }
            // The source keeps firing until it is removed after the shell returns.
            return G_SOURCE_CONTINUE;
        },
        &watch);
    EXPECT_TRUE(shell::run_gtk_shell(std::move(options)).has_value());
    g_source_remove(poll);
    return outcome;
}

// Every local path is served the same HTML page.
std::optional<shell::LocalResponse> html(const std::string& page) {
    return shell::LocalResponse{.content_type = "text/html", .body = {page.begin(), page.end()}};
}

// The tests need an X display; without one they are skipped.
bool has_display() { return std::getenv("DISPLAY") != nullptr; }

TEST(BridgeWindow, TheLocalPageCallsCommandsAndServicesThroughTheKeyedBridge) {
    if (!has_display()) GTEST_SKIP() << "no display: run under xvfb-run";
    const Terminals terminals;
    // The roaming path is quoted as a JS string literal so it can be spliced into the page script.
    const std::string roaming = shell::quote_js_string(terminals.roaming.string());
    // The head script runs before the body and records whether the API object and its opener part
    // already exist; "object/object" is expected.
    const std::string page =
        "<!doctype html><html><head><script>"
        "window.apiBeforeScripts = typeof window.__VELLOMARK__ + '/' + typeof "
        "(window.__VELLOMARK__ && window.__VELLOMARK__.opener);"
        "</script></head><body><script>" +
        std::string(kReport) + "const roaming = " + roaming + ";" + R"JS(
  const cases = [
    ["nul_inside", () => invoke("scan_mt5\u0000x", {})],
    ["nul_first", () => invoke("\u0000uninstall_ea", {})],
    ["nul_last", () => invoke("uninstall_ea\u0000", { terminalPath: roaming + "/MetaQuotes/Terminal/T1" })],
    ["case", () => invoke("Scan_mt5", {})],
    ["lone_surrogate", () => invoke("uninstall_ea", { terminalPath: roaming + "/MetaQuotes/Terminal/T\ud800" })],
    ["number", () => invoke("uninstall_ea", { terminalPath: 5 })],
    ["empty_install", () => invoke("download_and_install_ea", {})],
    ["bytes", () => invoke("uninstall_ea", new Uint8Array([0x7b, 0x00, 0x7d]))],
    ["scan", () => invoke("scan_mt5")],
    ["name", () => window.__VELLOMARK__.app.getName()],
    ["version", () => window.__VELLOMARK__.app.getVersion()],
    ["identifier", () => window.__VELLOMARK__.app.getIdentifier()],
    ["title", () => invoke("window.title", {})],
    ["set_title", () => invoke("window.set_title", { value: "x" })],
    ["open_file", () => invoke("opener.open_url", { url: "file:///etc/passwd" })],
  ];
  (async () => {
    await report("api", window.apiBeforeScripts);
    for (const [name, call] of cases) await report(name, await attempt(call));
    // The channel lives in the bridge's own world: the page's scripts do not see it.
    await report("handler", typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vellomark));
    await report("done", "");
  })();
)JS" + "</script></body></html>";

    // No server is started for the remote manager URL here; this test only uses the local page.
    const Window window{
        .start_url = std::string(shell::kLocalOrigin) + "/index.html",
        .remote_manager_url = "http://127.0.0.1:9",
        .serve_local = [&page](std::string_view) { return html(page); },
        .done = [](const Outcome& seen) { return seen.reports.contains("done"); },
    };
    const Outcome outcome = run_window(terminals, window);
    // A timeout means the page never reported "done"; the reports gathered so far are printed.
    ASSERT_FALSE(outcome.timed_out)
        << "the page did not finish: " << nlohmann::json(outcome.reports).dump();
    // A copy, so operator[] can look up keys without adding to outcome.
    auto r = outcome.reports;

    EXPECT_EQ(r["api"], "object/object");
    // Names are matched and reported as the bytes they are, a NUL inside included.
    EXPECT_EQ(r["nul_inside"], "err Command scan_mt5\0x not found"s);
    EXPECT_EQ(r["nul_first"], "err Command \0uninstall_ea not found"s);
    EXPECT_EQ(r["nul_last"], "err Command uninstall_ea\0 not found"s);
    EXPECT_EQ(r["case"], "err Command Scan_mt5 not found");
    // A lone surrogate arrives as U+FFFD: the terminal of that name loses its EA.
    EXPECT_EQ(r["lone_surrogate"], "ok \"Deleted 1 file(s)\"");
    // The file under the U+FFFD folder is gone, while the plain terminal's file is still there
    // (checked below).
    EXPECT_FALSE(fs::exists(terminals.replaced / "MQL5/Experts/Vellomark-MT5-EA_v1.2.0.ex5"));
    EXPECT_EQ(r["number"],
              "err invalid args `terminalPath` for command `uninstall_ea`: invalid type: integer "
              "`5`, expected a string");
    EXPECT_EQ(r["empty_install"],
              "err invalid args `terminalPath` for command `download_and_install_ea`: command "
              "download_and_install_ea missing required key terminalPath");
    EXPECT_EQ(r["bytes"],
              "err invalid args `terminalPath` for command `uninstall_ea`: command uninstall_ea "
              "expected a value for key terminalPath but the IPC call used a bytes payload");
    // None of the refused calls touched the plain terminal.
    EXPECT_TRUE(fs::exists(terminals.plain / "MQL5/Experts/Vellomark-MT5-EA_v1.2.0.ex5"));
    // Only the start is checked, because the scan output depends on the prefix and its ids.
    EXPECT_EQ(r["scan"].substr(0, 9), "ok [{\"id\"") << r["scan"];
    EXPECT_EQ(r["name"], "ok \"Vellomark EA Manager\"");
    EXPECT_EQ(r["version"], "ok \"1.2.0\"");
    EXPECT_EQ(r["identifier"], "ok \"Vellomark.Vellomark\"");
    EXPECT_EQ(r["title"], "ok \"Bridge test\"");
    EXPECT_EQ(r["set_title"], "err Command window.set_title not allowed by ACL");
    // The opener refuses file URLs.
    EXPECT_EQ(r["open_file"], "err Not allowed to open url file:///etc/passwd");
    EXPECT_EQ(r["handler"], "undefined");
    // Every routed call came from the local page at index.html.
    for (const auto& call : outcome.routed) {
        EXPECT_EQ(call.page_url, std::string(shell::kLocalOrigin) + "/index.html") << call.name;
    }
}

// A page of another origin that the window was sent to: it calls directly, then sends the window
// back to the remote manager and calls in a loop while that navigation is pending, and after it
// has failed. The foreign page reports through its title, which stays readable while the
// navigation is pending (its own loads are stopped then).
std::string foreign_page(const std::string& remote, const fs::path& terminal) {
    // remote and terminal are spliced in as quoted JS literals. Each loop turn calls through the
    // bridge and, if the page can see a message handler, also posts to it directly. Forty turns of
    // 50 ms keep calling for about two seconds after the navigation starts.
    return "<!doctype html><html><body><script>const remote = " + shell::quote_js_string(remote) +
           "; const terminalPath = " + shell::quote_js_string(terminal.string()) + ";" + R"JS(
  const seen = {};
  const report = (k, v) => { seen[k] = String(v); document.title = JSON.stringify(seen); };
  const attempt = async (f) => { try { return "ok " + JSON.stringify(await f()); } catch (e) { return "err " + e; } };
  const bridge = window.__VELLOMARK_INTERNALS__;
  (async () => {
    report("direct", await attempt(() => bridge.invoke("uninstall_ea", { terminalPath })));
    report("direct_service", await attempt(() => bridge.invoke("app.name", {})));
    location.href = remote + "/";
    let last = "";
    for (let i = 0; i < 40; i++) {
      last = await attempt(() => bridge.invoke("uninstall_ea", { terminalPath }));
      const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vellomark;
      if (handler) handler.postMessage({ cmd: "uninstall_ea", args: JSON.stringify({ terminalPath }) }).catch(() => {});
      report("handler", typeof handler);
      await new Promise((done) => setTimeout(done, 50));
    }
    report("looped", last);
    report("done", "");
  })();
)JS" + "</script></body></html>";
}

// What the foreign page wrote into its title: its reports as a JSON object.
std::map<std::string, std::string> foreign_reports() {
    std::map<std::string, std::string> reports;
    // The window is found among all GTK toplevels.
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        // Only toplevels whose direct child is a web view are read.
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
        if (child == nullptr || !WEBKIT_IS_WEB_VIEW(child)) continue;
        const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(child));
        // Parsing runs without exceptions: a title that is not JSON, such as the empty one before
        // the first report, gives no object and leaves reports unchanged.
        const auto parsed = nlohmann::json::parse(title != nullptr ? title : "", nullptr, false);
        // With more than one web view, the last object found wins.
        if (parsed.is_object()) reports = parsed.get<std::map<std::string, std::string>>();
    }
    // Only the list is freed, not the windows in it.
    g_list_free(windows);
    return reports;
}

TEST(BridgeWindow, AForeignPageNeverCallsAlsoWhileTheWayBackToTheRemoteManagerIsPendingOrFails) {
    if (!has_display()) GTEST_SKIP() << "no display: run under xvfb-run";
    struct Case {
        const char* what;
        test::Reply remote_answer;
    };
    // The way back can go three ways. The answer is held for 300 s, so it stays pending through
    // the run. Or the headers are sent and the body stalls. Or the server answers 204 No Content,
    // which ends the navigation without replacing the foreign page.
    const Case cases[] = {
        {"pending", test::Reply{.status = 200, .body = "late", .delay = std::chrono::seconds(300)}},
        {"answered, the body held back", test::Reply{.status = 200,
                                                     .headers = {{"content-type", "text/html"}},
                                                     .body = "<p>late</p>",
                                                     .stall_after = 0}},
        {"failed (204 keeps the page)", test::Reply{.status = 204}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets fresh terminals, servers and reports, so no case sees another's calls or
        // files.
        const Terminals terminals;
        test::HttpServer remote;
        remote.on("/", c.remote_answer);
        test::HttpServer foreign;
        foreign.on("/page.html",
                   test::Reply{.headers = {{"content-type", "text/html"}},
                               .body = foreign_page(remote.origin(), terminals.plain)});
        // The local start page only redirects to the foreign page, which takes the window off the
        // bridge origins.
        const std::string local = "<!doctype html><script>location.href = " +
                                  shell::quote_js_string(foreign.url("/page.html")) + ";</script>";
        std::map<std::string, std::string> reports;
        const Window window{
            .start_url = std::string(shell::kLocalOrigin) + "/index.html",
            .remote_manager_url = remote.origin(),
            .serve_local = [&local](std::string_view) { return html(local); },
            .done =
                [&reports](const Outcome&) {
                    // Each poll reads the web view titles again; the last reading is the one the
                    // checks below use.
                    reports = foreign_reports();
                    return reports.contains("done");
                },
        };
        const Outcome outcome = run_window(terminals, window);
        ASSERT_FALSE(outcome.timed_out)
            << "the foreign page did not finish: " << nlohmann::json(reports).dump();

        // The foreign page is refused both for commands and for services, before it starts the way
        // back and while that way is pending or failed.
        EXPECT_EQ(reports["direct"], "err Command uninstall_ea not allowed by ACL");
        EXPECT_EQ(reports["direct_service"], "err Command app.name not allowed by ACL");
        EXPECT_EQ(reports["looped"], "err Command uninstall_ea not allowed by ACL");
        EXPECT_EQ(reports["handler"], "undefined");
        // At least one request reached the remote manager, so the pending or failing way back
        // really happened.
        EXPECT_GE(remote.hits("/"), 1u) << "the way back was never taken";
        // Not one call of the foreign page reached the router, and its target is untouched.
        for (const auto& call : outcome.routed) ADD_FAILURE() << "routed: " << call.name;
        EXPECT_TRUE(fs::exists(terminals.plain / "MQL5/Experts/Vellomark-MT5-EA_v1.2.0.ex5"));
    }
}

// A frame of another origin inside the remote manager's page has no way to the native side: the
// channel is not in its world, the top document is out of its reach, and it has no bridge.
TEST(BridgeWindow, AFrameInsideTheRemoteManagerNeverCalls) {
    if (!has_display()) GTEST_SKIP() << "no display: run under xvfb-run";
    const Terminals terminals;
    test::HttpServer foreign;
    // The terminal path is quoted for the frame's script.
    const std::string terminal = shell::quote_js_string(terminals.plain.string());
    // The frame tries the channel, the bridge object, an event on the parent document, and a post
    // to every handler it can see. It then sends what it saw to its parent.
    foreign.on(
        "/frame.html",
        test::Reply{.headers = {{"content-type", "text/html"}},
                    .body = "<!doctype html><script>const terminalPath = " + terminal + ";" + R"JS(
  const seen = {};
  const handlers = window.webkit && window.webkit.messageHandlers;
  seen.handler = typeof (handlers && handlers.vellomark);
  seen.internals = typeof window.__VELLOMARK_INTERNALS__;
  try {
    const call = JSON.stringify({ id: 0, cmd: "uninstall_ea", args: JSON.stringify({ terminalPath }), bytes: false });
    window.parent.document.dispatchEvent(new CustomEvent("vellomark-bridge-call", { detail: call }));
    seen.top_document = "reached";
  } catch (e) {
    seen.top_document = e.name;
  }
  for (const name of Object.keys(handlers || {})) {
    try { handlers[name].postMessage({ hello: true }); } catch (e) {}
  }
  window.parent.postMessage(JSON.stringify(seen), "*");
)JS" + "</script>"});
    test::HttpServer remote;
    // The remote manager page relays the frame's findings through its own bridge and then calls
    // scan_mt5 itself.
    remote.on("/",
              test::Reply{.headers = {{"content-type", "text/html"}},
                          .body = "<!doctype html><body><script>" + std::string(kReport) + R"JS(
  window.addEventListener("message", async (event) => {
    const seen = JSON.parse(event.data);
    for (const [k, v] of Object.entries(seen)) await report(k, v);
    await report("own", await attempt(() => invoke("scan_mt5", {})));
    await report("done", "");
  });
)JS" + "</script><iframe src=\"" + foreign.url("/frame.html") +
                                  "\"></iframe></body>"});
    // The local start page only redirects to the remote manager page.
    const std::string local =
        "<!doctype html><script>location.href = " + shell::quote_js_string(remote.url("/")) +
        ";</script>";
    const Window window{
        .start_url = std::string(shell::kLocalOrigin) + "/index.html",
        .remote_manager_url = remote.origin(),
        .serve_local = [&local](std::string_view) { return html(local); },
        .done = [](const Outcome& seen) { return seen.reports.contains("done"); },
    };
    const Outcome outcome = run_window(terminals, window);
    ASSERT_FALSE(outcome.timed_out)
        << "the page did not finish: " << nlohmann::json(outcome.reports).dump();
    auto r = outcome.reports;
    EXPECT_EQ(r["handler"], "undefined");
    EXPECT_EQ(r["internals"], "undefined");
    // Reaching the parent document across origins threw SecurityError, so the custom event was
    // never dispatched.
    EXPECT_EQ(r["top_document"], "SecurityError");
    // The remote manager's own page still calls.
    EXPECT_EQ(r["own"].substr(0, 4), "ok [") << r["own"];
    // Only the remote page's own scan_mt5 may reach the router.
    for (const auto& call : outcome.routed) {
        if (call.name != "scan_mt5") ADD_FAILURE() << "routed: " << call.name;
    }
    EXPECT_TRUE(fs::exists(terminals.plain / "MQL5/Experts/Vellomark-MT5-EA_v1.2.0.ex5"));
}

}  // namespace
}  // namespace vellomark
