// Setup work off the main thread, in a real window under Xvfb: the window maps and paints while the
// work is outstanding, and no page is served and no call taken before its step has run; at the
// limit start-up goes on without it, and a step that comes later is dropped. The work here waits
// for the test to let it go, so every check is on states, not on times.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <nlohmann/json.hpp>
#include <string>

#include "app_context/app_context.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/local_origin.h"

namespace vellomark {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPage = R"HTML(<!doctype html><html><body><h1>local page</h1><script>
  window.__VELLOMARK_INTERNALS__.invoke("test.report", { k: "loaded" });
</script></body></html>)HTML";

struct Seen {
    std::chrono::milliseconds limit;
    // What the test saw, on the main thread unless atomic.
    int served = 0;
    int served_when_step_ran = -1;
    bool step_ran = false;
    bool drawn = false;
    bool painted_while_waiting = false;
    bool loaded = false;
    bool loaded_while_work_outstanding = false;
    std::atomic<bool> work_returned = false;
    int ticks_after_work = 0;
    bool timed_out = false;
    GtkWidget* window = nullptr;
    std::promise<void> release;
    bool released = false;
    std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now() + 120s;

    void let_work_go() {
        if (!released) release.set_value();
        released = true;
    }
};

// Runs one window whose setup hook leaves work that waits for `run.release`.
void run_window(Seen& run, bool (*done)(Seen&)) {
    auto context = create_app_context(remote_manager_url());
    ASSERT_TRUE(context.has_value());
    std::shared_future<void> released = run.release.get_future().share();
    shell::WindowOptions window{.label = "main",
                                .title = "Setup wait test",
                                .width = 400,
                                .height = 300,
                                .incognito = true,
                                .start_url = std::string(shell::kLocalOrigin) + "/index.html"};
    shell::ShellOptions options{
        .window = std::move(window),
        .local_scheme = std::string(shell::kLocalScheme),
        .serve_local =
            [&run](std::string_view) {
                ++run.served;
                return std::optional<shell::LocalResponse>(shell::LocalResponse{
                    .content_type = "text/html", .body = {kPage.begin(), kPage.end()}});
            },
        .bridge_origins = {std::string(shell::kLocalOrigin)},
        .document_start_scripts = {context->page_api_scripts.begin(),
                                   context->page_api_scripts.end()},
        .on_call = [&run](const shell::PageCall& call, shell::ShellApp&) -> shell::CallRoute {
            if (call.name == "test.report" &&
                nlohmann::json::parse(call.payload).value("k", "") == "loaded") {
                run.loaded = true;
                run.loaded_while_work_outstanding = !run.work_returned;
            }
            return shell::PageReply{.ok = true, .json = "null"};
        },
        .setup = [&run, released](shell::ShellApp& app) -> std::expected<void, std::string> {
            run.window = static_cast<GtkWidget*>(app.find_window("main")->native().window);
            g_signal_connect(run.window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer r) {
                                 static_cast<Seen*>(r)->drawn = true;
                                 return FALSE;
                             }),
                             &run);
            return app.continue_setup_off_thread(run.limit, [&run, released] {
                released.wait();
                run.work_returned = true;
                return shell::SetupStep([&run](shell::ShellApp&) {
                    run.step_ran = true;
                    run.served_when_step_ran = run.served;
                    return std::expected<void, std::string>{};
                });
            });
        },
    };
    struct Watch {
        Seen* run;
        bool (*done)(Seen&);
    } watch{&run, done};
    const guint poll = g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
            auto& w = *static_cast<Watch*>(data);
            if (w.done(*w.run)) {
                gtk_main_quit();
            } else if (std::chrono::steady_clock::now() > w.run->end) {
                w.run->timed_out = true;
                w.run->let_work_go();  // the shell waits for the work before it returns
                gtk_main_quit();
            }
            return G_SOURCE_CONTINUE;
        },
        &watch);
    EXPECT_TRUE(shell::run_gtk_shell(std::move(options)).has_value());
    g_source_remove(poll);
}

TEST(SetupWaitWindow, TheWindowPaintsWhileTheWorkIsOutstandingAndNothingIsServedBeforeItsStep) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run";
    Seen run{.limit = 10min};
    run_window(run, [](Seen& r) {
        if (!r.released && r.window != nullptr && gtk_widget_get_mapped(r.window) && r.drawn) {
            r.painted_while_waiting = !r.step_ran && !r.work_returned;
            r.let_work_go();
        }
        return r.loaded;
    });
    EXPECT_FALSE(run.timed_out);
    EXPECT_TRUE(run.painted_while_waiting);
    EXPECT_TRUE(run.step_ran);
    EXPECT_EQ(run.served_when_step_ran, 0);
    EXPECT_GE(run.served, 1);
    EXPECT_TRUE(run.loaded);
}

TEST(SetupWaitWindow, AtTheLimitStartUpGoesOnWithoutTheWorkAndItsLateStepIsDropped) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run";
    Seen run{.limit = 200ms};
    run_window(run, [](Seen& r) {
        if (r.loaded) r.let_work_go();
        // Two polls after the work has returned, its step has long been posted (at a higher
        // priority than these polls) and would have run.
        if (r.work_returned) ++r.ticks_after_work;
        return r.ticks_after_work >= 2;
    });
    EXPECT_FALSE(run.timed_out);
    EXPECT_TRUE(run.loaded);
    EXPECT_TRUE(run.loaded_while_work_outstanding);
    EXPECT_GE(run.served, 1);
    EXPECT_FALSE(run.step_ran);
}

}  // namespace
}  // namespace vellomark
