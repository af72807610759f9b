// The start-up probe in a real window under Xvfb: a loopback HTTPS "remote manager" answers the
// probe with 200, the window leaves the local page for it without a history entry, and the remote
// page may call the native commands. Pages report back through a "test.report" call that the test
// takes before the router sees it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/call_router.h"
#include "app/remote_manager_probe.h"
#include "app_context/app_context.h"
#include "commands/native_commands.h"
#include "net/support/http_server.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/local_origin.h"

namespace vellomark {
namespace {

using test::HttpServer;
using test::Reply;

// Lets the web view of the window titled `title` accept any TLS certificate.
void allow_any_certificate(std::string_view title) {
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        const char* text = gtk_window_get_title(GTK_WINDOW(item->data));
        if (text == nullptr || title != text) continue;
        auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(item->data)));
        webkit_website_data_manager_set_tls_errors_policy(
            webkit_web_view_get_website_data_manager(view), WEBKIT_TLS_ERRORS_POLICY_IGNORE);
    }
    g_list_free(windows);
}

constexpr std::string_view kLocalPage =
    "<!doctype html><html><body><h1>local page</h1></body></html>";

constexpr std::string_view kRemotePage = R"HTML(<!doctype html><html><body><script>
  const report = (k, v) => window.__VELLOMARK_INTERNALS__.invoke("test.report", { k, v: String(v) });
  const attempt = async (f) => { try { return "ok " + JSON.stringify(await f()); } catch (e) { return "err " + e; } };
  (async () => {
    await report("href", location.href);
    await report("history", history.length);
    await report("scan", await attempt(() => window.__VELLOMARK_INTERNALS__.invoke("scan_mt5")));
    await report("done", "");
  })();
</script></body></html>)HTML";

TEST(ProbeWindow, A200SwitchesTheWindowToTheRemoteManagerWithoutAHistoryEntry) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no display: run under xvfb-run";
    }
    const auto appdata = std::filesystem::temp_directory_path() /
                         ("vellomark-probe-window-" + std::to_string(getpid()));
    std::filesystem::create_directories(appdata / "MetaQuotes/Terminal/T1/MQL5");

    HttpServer remote(HttpServer::Scheme::https);
    remote.on("/",
              Reply{.headers = {{"content-type", "text/html"}}, .body = std::string(kRemotePage)});

    auto context = create_app_context(remote.origin());
    ASSERT_TRUE(context.has_value());
    auto check = shell::CallerCheck::create({.remote_manager_url = remote.origin()});
    ASSERT_TRUE(check.has_value()) << check.error();
    const CallRouter router(
        *context,
        CommandEnv{.roaming_folder = appdata.string(), .portal_url = "http://127.0.0.1:9"},
        native_commands(), std::move(*check));

    int local_requests = 0;
    std::map<std::string, std::string> reports;
    std::vector<std::string> report_pages;
    const std::string root = remote.root_pem();

    // Built apart from the options: g++ 12 -O2 warns falsely of an uninitialized start_url when
    // it is made inside the nested initializer.
    shell::WindowOptions window{.label = "main",
                                .title = "Probe test",
                                .width = 400,
                                .height = 300,
                                .start_url = std::string(shell::kLocalOrigin) + "/index.html"};
    shell::ShellOptions options{
        .window = std::move(window),
        .local_scheme = std::string(shell::kLocalScheme),
        .serve_local =
            [&local_requests](std::string_view) {
                ++local_requests;
                return std::optional<shell::LocalResponse>(shell::LocalResponse{
                    .content_type = "text/html", .body = {kLocalPage.begin(), kLocalPage.end()}});
            },
        .bridge_origins = {std::string(shell::kLocalOrigin), remote.origin()},
        .document_start_scripts = {context->page_api_scripts.begin(),
                                   context->page_api_scripts.end()},
        .on_call = [&](const shell::PageCall& call, shell::ShellApp& app) -> shell::CallRoute {
            if (call.name == "test.report") {
                const auto args = nlohmann::json::parse(call.payload);
                reports[args["k"]] = args["v"];
                report_pages.push_back(call.page_url);
                if (args["k"] == "done") gtk_main_quit();
                return shell::PageReply{.ok = true, .json = "null"};
            }
            return router.route(call, app);
        },
        .setup =
            [&](shell::ShellApp& app) {
                // The probe verifies the server with the test root; the web view has no such
                // setting, so this test alone lets it accept any certificate.
                allow_any_certificate("Probe test");
                return switch_to_remote_manager(app, remote.origin(), {.trusted_roots_pem = root});
            },
    };
    // A stuck page must not hang the suite.
    g_timeout_add_seconds(
        60,
        [](gpointer) {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
    ASSERT_TRUE(shell::run_gtk_shell(std::move(options)).has_value());
    std::filesystem::remove_all(appdata);

    EXPECT_GE(local_requests, 1);  // the window started on the local page
    const auto requests = remote.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/");

    EXPECT_EQ(reports["href"], remote.origin() + "/");
    EXPECT_EQ(reports["history"], "1");
    EXPECT_EQ(reports["scan"], "ok [{\"id\":\"T1\",\"name\":\"MetaTrader 5 (T1)\",\"path\":\"" +
                                   (appdata / "MetaQuotes/Terminal/T1").string() +
                                   "\",\"is_installed\":false,\"installed_version\":null}]");
    EXPECT_TRUE(reports.contains("done"));
    for (const auto& page : report_pages) {
        EXPECT_EQ(page, remote.origin() + "/");
    }
}

}  // namespace
}  // namespace vellomark
