/*
 * Runs a test script in a real GTK shell window in a child process and returns what the page
 * reported. run_service_page calls run_in_child, where run_in_this_process builds the app context,
 * caller check and CallRouter, then serves the page. For a local caller the page is served
 * directly; for a remote one it is loaded under the remote manager's URL during setup. Page calls
 * named "test.report", "test.done" and the slow-command pair are handled here. Other "test." calls
 * go to the hook, and all remaining calls go to the real router. The child writes finished and
 * reports as JSON text, which the parent parses back into a PageRun.
 */
#include "service_page.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/call_router.h"
#include "app_context/app_context.h"
#include "commands/native_commands.h"
#include "process.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/local_origin.h"

namespace vellomark::test {
namespace {

// Helpers defined before each test script. report turns undefined into null, since JSON would drop
// an undefined value. native prefixes the name with "test.". until tries up to 1200 times, 100 ms
// apart (about 120 s), then throws, naming what it waited for.
constexpr std::string_view kPrelude = R"JS(
const api = window.__VELLOMARK__;
const internals = window.__VELLOMARK_INTERNALS__;
const report = (k, v) => internals.invoke("test.report", { k, v: v === undefined ? null : v });
const native = (name, args) => internals.invoke("test." + name, args || {});
const attempt = async (f) => { try { return { ok: await f() }; } catch (e) { return { err: String(e) }; } };
const until = async (f, what) => {
  for (let i = 0; i < 1200; i++) {
    const value = await f();
    if (value) return value;
    await new Promise((done) => setTimeout(done, 100));
  }
  throw new Error("timed out waiting for " + (what || f));
};
// Native events reach the page in the order they were sent: once an event sent now has arrived,
// every event sent before it has too.
const flush = async () => {
  let arrived = false;
  const stop = await api.event.listen("test:flush", () => { arrived = true; });
  await api.event.emit("test:flush", null);
  await until(() => arrived, "the flush event");
  await stop();
};
)JS";

// The error listener sits in the head, ahead of the body script. A script that throws at run time
// is caught by the async wrapper and reported with its stack. native('done') is reached after the
// try block either way, so such a run still finishes.
std::string page_html(std::string_view script) {
    // A script that does not parse ends the run at once, with the error as its report.
    return "<!doctype html><html><head><meta "
           "charset=\"utf-8\"><script>window.addEventListener('error', (e) => {"
           " const i = window.__VELLOMARK_INTERNALS__; i.invoke('test.report', { k: 'exception', "
           "v: String(e.message) })"
           ".then(() => i.invoke('test.done')); });</script></head><body><script>" +
           std::string(kPrelude) + "(async () => {\ntry {\n" + std::string(script) +
           "\n} catch (e) { await report('exception', String(e) + ' at ' + String(e && e.stack)); "
           "}\nawait native('done');\n})();\n"
           "</script></body></html>";
}

}  // namespace

namespace {

// Shared by the command thread running "test.slow_command" and the main thread handling
// "test.end_slow_command". released is read and written only under mutex.
struct SlowCommand {
    std::mutex mutex;
    std::condition_variable released_cv;
    bool released = false;
};

// Returns finished as false when the run does not reach "test.done": a failed set-up, the time
// limit or a shell error.
PageRun run_in_this_process(std::string_view script, Caller caller, const NativeHook& hook) {
    PageRun run;
    auto context = create_app_context(remote_manager_url());
    // Without a context no window opens; the error is the only report.
    if (!context) {
        run.reports["context"] = context.error();
        return run;
    }
    auto check = shell::CallerCheck::create(
        {.window_label_glob = "main", .remote_manager_url = remote_manager_url()});
    // A failed caller check returns with no report at all and finished false.
    if (!check) return run;
    const CallRouter router(*context, CommandEnv{.portal_url = "http://127.0.0.1:9"},
                            native_commands(), std::move(*check));
    // The page is built once. serve_local and setup capture it by reference, and both run only
    // inside run_gtk_shell while it lives.
    const std::string page = page_html(script);
    const bool remote = caller == Caller::remote;
    SlowCommand slow;

    shell::ShellOptions options{
        .window = {.label = "main",
                   .title = "Vellomark Manager",
                   .width = 700,
                   .height = 550,
                   .center = true,
                   .start_url = std::string(shell::kLocalOrigin) + "/index.html"},
        .local_scheme = std::string(shell::kLocalScheme),
        .serve_local =
            [&page, remote](std::string_view) {
                // A remote run starts on an empty local page and is then shown the script under the
                // remote origin.
                const std::string body = remote ? std::string("<!doctype html><p>local</p>") : page;
                // Every local URL gets the same response, whatever its path.
                return std::optional<shell::LocalResponse>(shell::LocalResponse{
                    .content_type = "text/html", .body = {body.begin(), body.end()}});
            },
        .bridge_origins = {std::string(shell::kLocalOrigin), std::string(remote_manager_url())},
        .document_start_scripts = {context->page_api_scripts.begin(),
                                   context->page_api_scripts.end()},
        .on_call = [&](const shell::PageCall& call, shell::ShellApp& app) -> shell::CallRoute {
            // A later report under the same key replaces the earlier one.
            if (call.name == "test.report") {
                const auto args = nlohmann::json::parse(call.payload);
                run.reports[args["k"].get<std::string>()] = args["v"];
                return shell::PageReply{.ok = true, .json = "null"};
            }
            // Quitting the main loop makes run_gtk_shell return, which ends the run.
            if (call.name == "test.done") {
                run.finished = true;
                gtk_main_quit();
                return shell::PageReply{.ok = true, .json = "null"};
            }
            // A native command that runs until the page lets it end (a bound keeps a stuck
            // page from holding the command thread for good).
            if (call.name == "test.slow_command") {
                // The job waits on the command thread, not the main thread. It waits at most 4
                // minutes for released and replies "ended" whether or not it was released.
                return shell::CommandJob([&slow] {
                    std::unique_lock lock(slow.mutex);
                    slow.released_cv.wait_for(lock, std::chrono::minutes(4),
                                              [&slow] { return slow.released; });
                    return shell::PageReply{.ok = true, .json = "\"ended\""};
                });
            }
            // The flag is set under the lock before notifying, so a job that checks the predicate
            // cannot miss the release.
            if (call.name == "test.end_slow_command") {
                {
                    const std::lock_guard lock(slow.mutex);
                    slow.released = true;
                }
                slow.released_cv.notify_all();
                return shell::PageReply{.ok = true, .json = "null"};
            }
            // substr(5) strips "test.", so "test.calls" reaches the hook as "calls". The hook's
            // JSON is dumped as the reply. Without a hook, these calls go on to the router.
            if (call.name.starts_with("test.") && hook) {
                const auto answer = hook(std::string_view(call.name).substr(5),
                                         nlohmann::json::parse(call.payload), app);
                return shell::PageReply{.ok = true, .json = answer.dump()};
            }
            return router.route(call, app);
        },
        .setup = [&](shell::ShellApp& app) -> std::expected<void, std::string> {
            // The page HTML is loaded with the remote manager's URL as both its base and its
            // content URI, so the script runs under that origin.
            if (remote) {
                auto* view =
                    static_cast<WebKitWebView*>(app.find_window("main")->native().web_view);
                const std::string url = std::string(remote_manager_url()) + "/services?x=1#top";
                webkit_web_view_load_alternate_html(view, page.c_str(), url.c_str(), url.c_str());
            }
            return {};
        },
    };
    // A stuck page must not hang the suite; the bound is generous for a loaded machine.
    const guint limit = g_timeout_add_seconds(
        240,
        [](gpointer) {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
    // A shell that fails to run records its error text under "shell".
    if (auto ran = shell::run_gtk_shell(std::move(options)); !ran)
        run.reports["shell"] = ran.error().text;
    // A timer that has fired has already removed itself, so the source is removed only on a
    // finished run.
    if (run.finished) g_source_remove(limit);
    return run;
}

}  // namespace

PageRun run_service_page(std::string_view script, Caller caller, NativeHook hook, AfterHook after) {
    // The after hook runs in the child once the window has gone, and its answer is stored as
    // "after" before the reports are serialized.
    const auto text = testing::run_in_child([&] {
        PageRun run = run_in_this_process(script, caller, hook);
        // The window is gone now: the hook may look at what that left behind.
        if (after) run.reports["after"] = after();
        return nlohmann::json{{"finished", run.finished}, {"reports", run.reports}}.dump();
    });
    PageRun run;
    // parse is called with exceptions off, so text that is missing or not JSON yields a discarded
    // value rather than a throw.
    const auto parsed = nlohmann::json::parse(text.value_or(""), nullptr, false);
    if (parsed.is_object()) {
        run.finished = parsed["finished"].get<bool>();
        for (const auto& [key, value] : parsed["reports"].items()) run.reports[key] = value;
    } else {
        // The child produced no JSON object, so nothing it reported can be read.
        run.reports["process"] = "the window's process ended before it reported";
    }
    return run;
}

}  // namespace vellomark::test
