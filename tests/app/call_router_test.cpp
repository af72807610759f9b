// Routing of page calls without a display: the caller rules, the permission authority, the page
// services and the command table meet here, with a fake shell in place of the window.
#include "app/call_router.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellomark {
namespace {

// Stands in for the window the router looks up. Its label "main" is the only one FakeApp resolves,
// so a call naming any other window finds none. Scripts sent to it are dropped.
class FakeWindow final : public shell::ShellWindow {
  public:
    [[nodiscard]] std::string label() const override { return "main"; }
    void evaluate_script(std::string) override {}
    [[nodiscard]] std::string title() const override { return "Vellomark Manager"; }
};

// Records each address handed to the system instead of opening it, and always reports success, so
// a test can compare exactly which addresses a call tried to open.
class FakeApp final : public shell::ShellApp {
  public:
    // Only "main" resolves. Any other label gives null, and the row that calls from window "other"
    // relies on that.
    shell::ShellWindow* find_window(std::string_view label) override {
        return label == "main" ? &window_ : nullptr;
    }
    std::expected<void, std::string> open_with_default_program(std::string_view url) override {
        opened.emplace_back(url);
        return {};
    }
    std::vector<std::string> opened;

  private:
    FakeWindow window_;
};

// The command table has one command, scan_mt5. It takes no keys and answers the JSON text "[]". A
// name that is neither in it nor a granted page service must come back as not found.
constexpr std::array<std::string_view, 0> kNoKeys{};
const std::array<CommandSpec, 1> kCommands{CommandSpec{
    "scan_mt5", kNoKeys,
    [](const CommandEnv&, std::span<const std::string>) -> CommandResult { return "[]"; }}};

// Pages by kind, so the table holds whatever origin the build names for the remote manager.
constexpr const char* kLocal = "local";
constexpr const char* kRemote = "remote";
constexpr const char* kRemoteOverHttp = "remote over http";

// Builds a page URL from the build's remote manager address. The local kind gets the app scheme.
// The remote kind appends a path, query and fragment, so the check must look past them. The
// over-http kind keeps everything after "://" but swaps the scheme for plain http, so only the
// scheme differs from a granted page. Anything else is taken as a literal URL.
std::string page_url(std::string_view kind) {
    const std::string remote(remote_manager_url());
    if (kind == kLocal) return "app://localhost/index.html";
    if (kind == kRemote) return remote + "/terminals?x=1#top";
    // Adding 3 skips the "://" itself, leaving host, port and path.
    if (kind == kRemoteOverHttp) return "http://" + remote.substr(remote.find("://") + 3) + "/";
    return std::string(kind);
}

// The reply of a routed call; a command runs here, as the command thread would run it. A call
// answered later that has not answered yet is "pending".
shell::PageReply answer(shell::CallRoute route) {
    // A command job runs right here on the test thread, as the command thread would run it, so any
    // exception it throws must already be turned into a reply inside the job.
    if (auto* job = std::get_if<shell::CommandJob>(&route)) return (*job)();
    // A later reply is handed a callback that overwrites the shared slot. If it answers before
    // returning, that answer is seen. Otherwise the slot still holds ok=false with "pending". The
    // shared pointer keeps the slot alive for a callback that is kept and called afterwards.
    if (auto* later = std::get_if<shell::LaterReply>(&route)) {
        auto reply = std::make_shared<shell::PageReply>(
            shell::PageReply{.ok = false, .json = "\"pending\""});
        (*later)([reply](shell::PageReply given) { *reply = std::move(given); });
        return *reply;
    }
    // Anything else already carries its reply.
    return std::get<shell::PageReply>(route);
}

// One row: the call name, its JSON payload, and the window label, which is used for the webview
// label too. It also holds a page kind or a literal URL, the expected ok flag and JSON reply, and
// the one address expected to be opened.
struct Case {
    const char* name;
    const char* payload;
    const char* window;
    const char* page;
    bool ok;
    const char* json;
    const char* opened;  // the address handed to the system, if any
};

TEST(CallRouter, DecidesEveryCallByCallerAndGrant) {
    // The rows cover a granted command from local and remote pages, and its refusal over plain
    // http and from another window. They also cover an unknown name, page services granted by
    // origin, a service granted to no one, and the opener's checks on url and "with" arguments.
    const Case cases[] = {
        {"scan_mt5", "{}", "main", kLocal, true, "[]", nullptr},
        {"scan_mt5", "{}", "main", kRemote, true, "[]", nullptr},
        {"scan_mt5", "{}", "main", kRemoteOverHttp, false,
         R"("Command scan_mt5 not allowed by ACL")", nullptr},
        {"scan_mt5", "{}", "other", kLocal, false, R"("Command scan_mt5 not allowed by ACL")",
         nullptr},
        {"nope", "{}", "main", kLocal, false, R"("Command nope not found")", nullptr},
        {"app.name", "{}", "main", kLocal, true, R"("Vellomark EA Manager")", nullptr},
        {"app.version", "{}", "main", kRemote, true, R"("1.2.0")", nullptr},
        {"app.identifier", "{}", "main", kLocal, true, R"("Vellomark.Vellomark")", nullptr},
        {"app.name", "{}", "main", "https://elsewhere.example/", false,
         R"("Command app.name not allowed by ACL")", nullptr},
        {"path.basename", R"({"path":"/a/b.txt"})", "main", kRemote, true, R"("b.txt")", nullptr},
        {"path.basename", R"({"path":"/a/b.txt"})", "main", "https://elsewhere.example/", false,
         R"("Command path.basename not allowed by ACL")", nullptr},
        {"window.set_title", R"({"value":"x"})", "main", kLocal, false,
         R"("Command window.set_title not allowed by ACL")", nullptr},
        {"opener.open_url", R"({"url":"https://portal.vellomark.com"})", "main", kLocal, true,
         "null", "https://portal.vellomark.com"},
        {"opener.open_url", R"({"url":"mailto:a@b.c","with":null})", "main", kRemote, true, "null",
         "mailto:a@b.c"},
        {"opener.open_url", R"({"url":"file:///etc/passwd"})", "main", kLocal, false,
         R"("Not allowed to open url file:///etc/passwd")", nullptr},
        {"opener.open_url", R"({"url":"https://x.example","with":"firefox"})", "main", kLocal,
         false, R"("Not allowed to open url https://x.example with firefox")", nullptr},
        {"opener.open_url", R"({"url":"https://x.example","with":5})", "main", kLocal, false,
         R"("invalid args `with` for command `opener.open_url`: invalid type: integer `5`, expected a string")",
         nullptr},
        {"opener.open_url", "{}", "main", kLocal, false,
         R"("invalid args `url` for command `opener.open_url`: command opener.open_url missing required key url")",
         nullptr},
        // No file manager on the bus: the item's folder is opened instead.
        {"opener.reveal_item_in_dir", R"({"paths":["/tmp"]})", "main", kRemote, true, "null",
         "file:///"},
        {"opener.open_path", R"({"path":"/etc"})", "main", kLocal, false,
         R"("Command opener.open_path not allowed by ACL")", nullptr},
    };

    // A session bus that is not there, so that revealing falls back the same way on every machine.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    // The context gets the same remote address the caller check gets below, so grants and caller
    // rules agree on which origin is the remote manager.
    auto context = create_app_context(remote_manager_url());
    ASSERT_TRUE(context.has_value()) << context.error();
    for (const auto& c : cases) {
        // A new check and router are built for each row because the check is moved into the
        // router. A new FakeApp per row means `opened` holds only that row's addresses.
        auto check = shell::CallerCheck::create({.remote_manager_url = remote_manager_url()});
        ASSERT_TRUE(check.has_value());
        const CallRouter router(*context, CommandEnv{}, kCommands, std::move(*check));
        FakeApp app;
        const auto reply = answer(router.route(shell::PageCall{.name = c.name,
                                                               .payload = c.payload,
                                                               .window_label = c.window,
                                                               .webview_label = c.window,
                                                               .page_url = page_url(c.page)},
                                               app));
        EXPECT_EQ(reply.ok, c.ok) << c.name << " from " << c.page;
        EXPECT_EQ(reply.json, c.json) << c.name << " from " << c.page;
        // The row expects exactly one opened address when it names one, and none otherwise.
        EXPECT_EQ(app.opened,
                  c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{})
            << c.name;
    }
}

// Every granted command has a service behind it, and a page of another origin reaches none of them.
TEST(CallRouter, EveryGrantedCommandIsServedAndRefusedToOtherOrigins) {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    auto context = create_app_context(remote_manager_url());
    ASSERT_TRUE(context.has_value()) << context.error();
    auto check = shell::CallerCheck::create({.remote_manager_url = remote_manager_url()});
    ASSERT_TRUE(check.has_value());
    const CallRouter router(*context, CommandEnv{}, kCommands, std::move(*check));
    FakeApp app;
    // Only the names from the authority's grant table are used. Every granted name is called from
    // a local page and from two foreign ones.
    for (const auto& [name, grants] : context->authority->table().allowed) {
        const auto call = [&](std::string page) {
            return answer(router.route(shell::PageCall{.name = name,
                                                       .payload = "{}",
                                                       .window_label = "main",
                                                       .webview_label = "main",
                                                       .page_url = std::move(page)},
                                       app));
        };
        // With an empty payload a local call may succeed or fail on its arguments. It must never
        // fail as unavailable, which would mean a grant with no service behind it.
        const auto local = call(page_url(kLocal));
        EXPECT_NE(local.json, json_string(name + " is not available in this application")) << name;
        // A foreign https origin and the remote manager reached over plain http must both be
        // refused with the ACL text, whatever the command.
        for (const char* foreign : {"https://elsewhere.example/", kRemoteOverHttp}) {
            const auto refused = call(page_url(foreign));
            EXPECT_FALSE(refused.ok) << name;
            EXPECT_EQ(refused.json, json_string("Command " + name + " not allowed by ACL"))
                << name << " from " << foreign;
        }
    }
    // One FakeApp is shared by the whole loop, so this covers every call above, local ones
    // included.
    EXPECT_TRUE(app.opened.empty());
}

// A run with another remote manager address than the build's (as the loopback test program is):
// the caller check and the page-service grants both take it from the run, so its pages get the
// commands and the page services alike, and the build's own address gets neither.
TEST(CallRouter, GrantsAndCallerCheckTakeTheRunsRemoteManager) {
    // The address must differ from the build's, or the rows below could not tell which address the
    // grants came from.
    const std::string other = "http://127.0.0.1:8765";
    const std::string built_in(remote_manager_url());
    ASSERT_NE(other, built_in);
    // Both the context and the caller check take `other`. If either took the build's address, the
    // first two rows would be refused.
    auto context = create_app_context(other);
    ASSERT_TRUE(context.has_value()) << context.error();
    auto check = shell::CallerCheck::create({.remote_manager_url = other});
    ASSERT_TRUE(check.has_value());
    const CallRouter router(*context, CommandEnv{}, kCommands, std::move(*check));
    FakeApp app;
    // Each row pairs a command (scan_mt5) with a page service (app.name), once on the run's
    // address and once on the build's.
    const struct {
        std::string name;
        std::string page;
        bool ok;
        std::string json;
    } cases[] = {
        {"scan_mt5", other + "/terminals", true, "[]"},
        {"app.name", other + "/terminals", true, R"("Vellomark EA Manager")"},
        {"scan_mt5", built_in + "/terminals", false, R"("Command scan_mt5 not allowed by ACL")"},
        {"app.name", built_in + "/terminals", false, R"("Command app.name not allowed by ACL")"},
    };
    for (const auto& c : cases) {
        const auto reply = answer(router.route(shell::PageCall{.name = c.name,
                                                               .payload = "{}",
                                                               .window_label = "main",
                                                               .webview_label = "main",
                                                               .page_url = c.page},
                                               app));
        EXPECT_EQ(reply.ok, c.ok) << c.name << " from " << c.page;
        EXPECT_EQ(reply.json, c.json) << c.name << " from " << c.page;
    }
}

// A command that throws instead of answering an error value (an allocation failure, a library's
// exception) ends its call with a text on the command thread; the router answers the next call.
TEST(CallRouter, AnExceptionInACommandIsAnsweredAsAnErrorText) {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    auto context = create_app_context(remote_manager_url());
    ASSERT_TRUE(context.has_value()) << context.error();
    auto check = shell::CallerCheck::create({.remote_manager_url = remote_manager_url()});
    ASSERT_TRUE(check.has_value());
    // Two commands that throw instead of returning an error value: one throws an allocation
    // failure, the other a standard exception carrying a message.
    const std::array<CommandSpec, 2> throwing{
        CommandSpec{"scan_mt5", kNoKeys,
                    [](const CommandEnv&, std::span<const std::string>) -> CommandResult {
                        throw std::bad_alloc();
                    }},
        CommandSpec{"fetch_and_cache_latest", kNoKeys,
                    [](const CommandEnv&, std::span<const std::string>) -> CommandResult {
                        throw std::length_error("basic_string::_M_create");
                    }}};
    const CallRouter router(*context, CommandEnv{}, throwing, std::move(*check));
    FakeApp app;
    const auto call = [&](std::string name) {
        return answer(router.route(shell::PageCall{.name = std::move(name),
                                                   .payload = "{}",
                                                   .window_label = "main",
                                                   .webview_label = "main",
                                                   .page_url = page_url(kLocal)},
                                   app));
    };
    // The allocation failure is answered with the fixed text "Out of memory".
    const auto scan = call("scan_mt5");
    EXPECT_FALSE(scan.ok);
    EXPECT_EQ(scan.json, R"("Out of memory")");
    // Any other exception is answered with its own message text.
    const auto fetch = call("fetch_and_cache_latest");
    EXPECT_FALSE(fetch.ok);
    EXPECT_EQ(fetch.json, R"("basic_string::_M_create")");
    // The same router still serves a later call normally after both throws.
    EXPECT_EQ(call("app.name").json, R"("Vellomark EA Manager")");
}

}  // namespace
}  // namespace vellomark
