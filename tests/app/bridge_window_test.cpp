// The real bridge in a real web view under Xvfb: a page calls commands and page services through it,
// and the shell's caller rules decide. Each page reports back through a "test.report" call that the
// test takes before the router sees it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "app/call_router.h"
#include "app/page_source.h"
#include "commands/native_commands.h"
#include "config/app_context.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/local_origin.h"

namespace vellomark {
namespace {

// A one-page HTTP server on 127.0.0.1: the "foreign origin" that must be refused.
class ForeignPageServer {
public:
    explicit ForeignPageServer(std::string page) : page_(std::move(page)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd_, 8);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ForeignPageServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    [[nodiscard]] std::string url() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/page.html";
    }

private:
    void serve() {
        while (!stop_) {
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            char buffer[4096];
            (void)!read(client, buffer, sizeof buffer);
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                       std::to_string(page_.size()) + "\r\nConnection: close\r\n\r\n" + page_;
            (void)!write(client, answer.data(), answer.size());
            close(client);
        }
    }
    std::string page_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

constexpr std::string_view kReport = R"JS(
  const report = (k, v) => window.__VELLOMARK_INTERNALS__.invoke("test.report", { k, v: String(v) });
  const attempt = async (f) => { try { return "ok " + JSON.stringify(await f()); } catch (e) { return "err " + e; } };
)JS";

std::string local_page(const std::string& foreign_url) {
    return "<!doctype html><html><head><script>"
           "window.apiBeforeScripts = typeof window.__VELLOMARK__ + '/' + typeof (window.__VELLOMARK__ && window.__VELLOMARK__.opener);"
           "</script></head><body><script>" + std::string(kReport) + R"JS(
  (async () => {
    await report("api", window.apiBeforeScripts);
    await report("scan", await attempt(() => window.__VELLOMARK_INTERNALS__.invoke("scan_mt5")));
    await report("unknown", await attempt(() => window.__VELLOMARK_INTERNALS__.invoke("Scan_mt5", {})));
    await report("name", await attempt(() => window.__VELLOMARK__.app.getName()));
    await report("version", await attempt(() => window.__VELLOMARK__.app.getVersion()));
    await report("identifier", await attempt(() => window.__VELLOMARK__.app.getIdentifier()));
    await report("title", await attempt(() => window.__VELLOMARK_INTERNALS__.invoke("window.title", {})));
    await report("set_title", await attempt(() => window.__VELLOMARK_INTERNALS__.invoke("window.set_title", { value: "x" })));
    await report("open_file", await attempt(() => window.__VELLOMARK_INTERNALS__.invoke("opener.open_url", { url: "file:///etc/passwd" })));
    let answered = false;
    window.webkit.messageHandlers.vellomark.postMessage({ cmd: "scan_mt5", args: "{}" })
      .then(() => { answered = true; }, () => { answered = true; });
    await new Promise((done) => setTimeout(done, 800));
    await report("keyless", answered ? "answered" : "silent");
    location.href = ")JS" + foreign_url + R"JS(";
  })();
)JS" + "</script></body></html>";
}

std::string foreign_page() {
    return "<!doctype html><html><body><script>" + std::string(kReport) + R"JS(
  (async () => {
    await report("foreign_uninstall", await attempt(() => window.__VELLOMARK_INTERNALS__.invoke("uninstall_ea", { terminalPath: "/nowhere" })));
    await report("foreign_name", await attempt(() => window.__VELLOMARK_INTERNALS__.invoke("app.name", {})));
    await report("done", "");
  })();
)JS" + "</script></body></html>";
}

TEST(BridgeWindow, PagesCallThroughTheKeyedBridgeAndForeignPagesAreRefused) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no display: run under xvfb-run";
    }
    const auto appdata = std::filesystem::temp_directory_path() /
                         ("vellomark-bridge-" + std::to_string(getpid()));
    std::filesystem::create_directories(appdata / "MetaQuotes/Terminal/T1/MQL5");

    auto context = create_app_context();
    ASSERT_TRUE(context.has_value());
    auto check = shell::CallerCheck::create({.remote_manager_url = remote_manager_url()});
    ASSERT_TRUE(check.has_value());
    const CallRouter router(*context,
                            CommandEnv{.roaming_folder = appdata.string(), .portal_url = "http://127.0.0.1:9"},
                            native_commands(), std::move(*check));

    ForeignPageServer foreign(foreign_page());
    const std::string page = local_page(foreign.url());
    std::map<std::string, std::string> reports;

    shell::ShellOptions options{
        .window = {.label = "main", .title = "Bridge test", .width = 400, .height = 300,
                   .start_url = std::string(shell::kLocalOrigin) + "/index.html"},
        .local_scheme = std::string(shell::kLocalScheme),
        .serve_local = [&page](std::string_view) {
            return std::optional<shell::LocalResponse>(shell::LocalResponse{
                .content_type = "text/html", .body = {page.begin(), page.end()}});
        },
        .document_start_scripts = {context->page_api_scripts.begin(), context->page_api_scripts.end()},
        .on_call = [&](const shell::PageCall& call, shell::ShellApp& app) -> shell::PageReply {
            if (call.name == "test.report") {
                const auto args = nlohmann::json::parse(call.payload);
                reports[args["k"]] = args["v"];
                if (args["k"] == "done") gtk_main_quit();
                return {.ok = true, .json = "null"};
            }
            return router.route(call, app);
        },
        .setup = {},
    };
    // A stuck page must not hang the suite.
    g_timeout_add_seconds(60, [](gpointer) { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
    ASSERT_TRUE(shell::run_gtk_shell(std::move(options)).has_value());
    std::filesystem::remove_all(appdata);

    EXPECT_EQ(reports["api"], "object/object");
    EXPECT_EQ(reports["scan"],
              "ok [{\"id\":\"T1\",\"name\":\"MetaTrader 5 (T1)\",\"path\":\"" + (appdata / "MetaQuotes/Terminal/T1").string() +
                  "\",\"is_installed\":false,\"installed_version\":null}]");
    EXPECT_EQ(reports["unknown"], "err Command Scan_mt5 not found");
    EXPECT_EQ(reports["name"], "ok \"Vellomark EA Manager\"");
    EXPECT_EQ(reports["version"], "ok \"1.2.0\"");
    EXPECT_EQ(reports["identifier"], "ok \"Vellomark.Vellomark\"");
    EXPECT_EQ(reports["title"], "ok \"Bridge test\"");
    EXPECT_EQ(reports["set_title"], "err Command window.set_title not allowed by ACL");
    EXPECT_EQ(reports["open_file"], "err Not allowed to open url file:///etc/passwd");
    EXPECT_EQ(reports["keyless"], "silent");
    EXPECT_EQ(reports["foreign_uninstall"], "err Command uninstall_ea not allowed by ACL");
    EXPECT_EQ(reports["foreign_name"], "err Command app.name not allowed by ACL");
    EXPECT_TRUE(reports.contains("done"));
}

}  // namespace
}  // namespace vellomark
