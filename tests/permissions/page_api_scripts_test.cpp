/*
 * Runs the generated page-API scripts in node to check their behaviour from end to end. Each test
 * writes scripts and a JavaScript harness into a per-process temporary directory, runs node on
 * them through a shell pipe, and parses the single JSON line that the harness prints. One test
 * shows that the two scripts only work in their given order. The other loads the shell's bridge
 * and isolated-world scripts first, then calls every catalogued command through the page API. It
 * compares the recorded messages and the event, callback and mock behaviour with the expected
 * JSON. Both tests skip when node cannot be found.
 */
#include "permissions/page_api_scripts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "permissions/catalog.h"
#include "permissions/permission_names.h"
#include "shell/bridge_script.h"

namespace vellomark::permissions {
namespace {

namespace fs = std::filesystem;

// Runs the shell's real bridge script, then the page-API scripts, in node. Only the web view's
// message channel is a stand-in: it records every call and answers with the call's name. Prints one
// JSON object of findings.
constexpr std::string_view kHarness = R"js(
const fs = require('fs');
const vm = require('vm');
const [bridge, world, api, opener, expectedFile] = process.argv.slice(2);
const expected = JSON.parse(fs.readFileSync(expectedFile, 'utf8'));
const sent = [];
// The page's world and the bridge's world, which share the document only.
const document = new EventTarget();
const location = { protocol: 'app:', host: 'localhost' };
const context = { Promise, Map, Array, Object, Uint8Array, ArrayBuffer, Error, TypeError, JSON, String,
                  EventTarget, CustomEvent, document, location };
context.window = context;
const key = 'k'.repeat(64);
const worldContext = { Promise, JSON, String, CustomEvent, document, location };
worldContext.window = worldContext;
worldContext.webkit = { messageHandlers: { vellomark: { postMessage: (message) => {
  if (message.hello === true) return Promise.resolve(key);
  if (message.key !== key) return Promise.resolve(undefined);
  sent.push({ name: message.cmd, args: JSON.parse(message.args) });
  return Promise.resolve('1' + JSON.stringify(message.cmd));
} } } };
vm.createContext(context);
vm.createContext(worldContext);
const run = (file) => vm.runInContext(fs.readFileSync(file, 'utf8'), context);
const out = {};
run(bridge);
vm.runInContext(fs.readFileSync(world, 'utf8'), worldContext);

// The opener addition alone finds no global object and adds nothing.
run(opener);
out.openerAlone = context.__VELLOMARK__ === undefined;
run(api);
run(opener);
const g = context.__VELLOMARK__;
out.modules = Object.keys(g);
out.opener = Object.keys(g.opener);
g.opener = null;
out.openerKept = typeof g.opener.openUrl === 'function';
context.__VELLOMARK__ = null;
out.globalKept = context.__VELLOMARK__ === g;

const camel = (s) => s.replace(/_([a-z])/g, (_, c) => c.toUpperCase());
const last = () => sent[sent.length - 1];
(async () => {
  out.mismatches = [];
  for (const name of expected) {
    const [service, command] = name.split('.');
    const before = sent.length;
    if (service === 'resources') {
      await new g.core.Resource(7).close();
    } else {
      const fn = g[service] && g[service][camel(command)];
      if (typeof fn !== 'function') { out.mismatches.push(name + ': no function'); continue; }
      await fn([]);
    }
    if (sent.length !== before + 1 || last().name !== name) out.mismatches.push(name + ': sent wrong call');
  }
  const win = g.window.getCurrentWindow();
  out.labels = [win.label, g.webview.getCurrentWebview().label,
    g.webview_window.getCurrentWebviewWindow().webview.label];
  for (const name of expected.filter((n) => n.startsWith('window.'))) {
    const command = name.slice('window.'.length);
    if (['list', 'create'].includes(command)) continue;
    await win[camel(command)]();
    if (last().name !== name || last().args.label !== 'main') out.mismatches.push(name + ': handle');
  }

  out.calls = [];
  const record = async (f) => { await f(); out.calls.push(last()); };
  await record(() => g.app.getName());
  await record(() => win.title());
  await record(() => win.setTitle('New'));
  await record(() => g.opener.openUrl('https://example.com/a?b#c'));
  await record(() => g.opener.openUrl('https://example.com', 'firefox'));
  await record(() => g.opener.openPath('/tmp/x'));
  await record(() => g.opener.revealItemInDir('/tmp/y'));
  await record(() => g.path.join({ paths: ['a', 'b'] }));

  // A listener's callback runs through the core callback table until it is unlistened.
  const got = [];
  const unlisten = await g.event.listen('ready', (e) => got.push(e.payload));
  const handler = last().args.handler;
  g.core.runCallback(handler, { payload: 1 });
  await unlisten();
  out.unlisten = last();
  out.afterUnlisten = g.core.runCallback(handler, { payload: 2 });
  out.events = got;

  // Mocks answer in place of the bridge, until cleared.
  const count = sent.length;
  g.mocks.mockInvoke((name, args) => ({ mocked: name, args }));
  out.mocked = await g.app.getVersion();
  g.mocks.clearMocks();
  await g.app.getVersion();
  out.bridgeAfterMocks = sent.length === count + 1;
  console.log(JSON.stringify(out));
})().catch((e) => { console.log(JSON.stringify({ error: String(e && e.stack || e) })); });
)js";

// Owns a scratch directory named after the process id, so every instance in one process uses the
// same path; whichever instance is destroyed removes the directory and all its contents.
class TempDir {
  public:
    TempDir() {
        auto base =
            fs::temp_directory_path() / ("vellomark-page-api-" + std::to_string(::getpid()));
        // create_directories succeeds when the directory already exists, so a later test can reuse
        // the path after an earlier one has removed it.
        fs::create_directories(base);
        path_ = base;
    }
    ~TempDir() {
        // The error_code overload reports removal failures here instead of throwing, so the
        // destructor cannot throw.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // Copying is deleted so that no second object removes the same directory.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Binary mode writes the text byte for byte; failure to open goes unreported and surfaces later as
// node's own error in the captured output.
void write(const fs::path& path, std::string_view text) {
    std::ofstream out{path, std::ios::binary};
    out << text;
}

// Runs the command through the shell and returns everything it wrote to stdout. It returns an
// empty string when popen fails, and the exit status that pclose yields is discarded.
std::string run(const std::string& command) {
    std::unique_ptr<FILE, decltype(&::pclose)> pipe{::popen(command.c_str(), "r"), &::pclose};
    std::string output;
    if (!pipe) return output;
    char buffer[4096];
    while (auto n = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, n);
    return output;
}

// Lists the call name of every command that some permission allows, for example set_title under
// core:window becomes window.set_title. The list covers ungranted commands too, because the
// harness's message handler records calls without checking any permission.
nlohmann::json every_call_name() {
    auto catalog = build_permission_catalog();
    auto names = nlohmann::json::array();
    for (const auto& [service, manifest] : catalog.services) {
        for (const auto& [id, permission] : manifest.permissions) {
            for (const auto& command : permission.allowed_commands) {
                names.push_back(call_name(service, command));
            }
        }
    }
    return names;
}

// Runs the scripts in the order given, in one fresh context per order, and says what each order
// leaves behind: no global object, or one with or without the URL-opening member.
constexpr std::string_view kOrderHarness = R"js(
const fs = require('fs');
const vm = require('vm');
const [first, second] = process.argv.slice(2);
const outcome = (files) => {
  const context = { Promise, Map, Array, Object, Uint8Array, Error, TypeError };
  context.window = context;
  context.__VELLOMARK_INTERNALS__ = { windowLabel: 'main', invoke: () => Promise.resolve() };
  vm.createContext(context);
  for (const file of files) vm.runInContext(fs.readFileSync(file, 'utf8'), context);
  const g = context.__VELLOMARK__;
  if (g === undefined) return 'no global object';
  return 'opener' in g ? 'global object with opener' : 'global object without opener';
};
console.log(JSON.stringify({ given: outcome([first, second]), reversed: outcome([second, first]) }));
)js";

// The order is part of the contract: the global object must exist before the addition runs.
TEST(PageApiScripts, TwoScriptsTheGlobalObjectFirst) {
    // The script count is asserted before the node check, so it is tested even where node is
    // absent.
    ASSERT_EQ(page_api_scripts().size(), 2u);
    // command -v prints a path only when node is found, so empty output means node is not
    // installed.
    if (run("command -v node").empty()) GTEST_SKIP() << "node is not installed";
    TempDir dir;
    write(dir.path() / "first.js", page_api_scripts()[0]);
    write(dir.path() / "second.js", page_api_scripts()[1]);
    write(dir.path() / "order.js", kOrderHarness);
    // Single quotes keep the shell from splitting or expanding the temporary path.
    auto quoted = [&](const char* name) {
        return std::string("'").append((dir.path() / name).string()).append("'");
    };
    // 2>&1 folds node's errors into the captured text, so a crash shows up as unparsable output in
    // the failure message.
    const auto output = run("node " + quoted("order.js") + " " + quoted("first.js") + " " +
                            quoted("second.js") + " 2>&1");
    // With exceptions turned off, bad output parses to a discarded value instead of throwing, so
    // the comparison simply fails and prints the output. Run in reverse order, the addition finds
    // no global object yet and adds nothing, so the opener member is missing.
    EXPECT_EQ(nlohmann::json::parse(output, nullptr, false),
              (nlohmann::json{{"given", "global object with opener"},
                              {"reversed", "global object without opener"}}))
        << output;
}

TEST(PageApiScripts, RunInNodeBehindTheRealBridge) {
    if (run("command -v node").empty()) GTEST_SKIP() << "node is not installed";
    TempDir dir;
    // The only allowed origin for both bridge scripts; it matches the harness's location, which
    // has protocol app: and host localhost.
    const std::vector<std::string> origins = {"app://localhost"};
    // The label main given here is the one the harness expects back from every window, web view
    // and web-view-window handle.
    write(dir.path() / "bridge.js", shell::bridge_script(origins, "main"));
    write(dir.path() / "world.js", shell::bridge_world_script(origins));
    write(dir.path() / "api.js", page_api_scripts()[0]);
    write(dir.path() / "opener.js", page_api_scripts()[1]);
    write(dir.path() / "expected.json", every_call_name().dump());
    write(dir.path() / "harness.js", kHarness);
    auto quoted = [&](const char* name) {
        return std::string("'").append((dir.path() / name).string()).append("'");
    };
    auto output = run("node " + quoted("harness.js") + " " + quoted("bridge.js") + " " +
                      quoted("world.js") + " " + quoted("api.js") + " " + quoted("opener.js") +
                      " " + quoted("expected.json") + " 2>&1");
    // A discarded parse means node printed something other than JSON; an error key is what the
    // harness prints when its async body throws.
    auto out = nlohmann::json::parse(output, nullptr, false);
    ASSERT_FALSE(out.is_discarded()) << output;
    ASSERT_FALSE(out.contains("error")) << out["error"];

    // The URL-opening script, run before the main one, must leave no global object behind.
    EXPECT_TRUE(out["openerAlone"]);
    // Keys come out in insertion order, so opener, added by the second script, comes last.
    EXPECT_EQ(out["modules"], nlohmann::json::parse(R"(["app","core","dpi","event","image","menu",
        "mocks","path","tray","webview","webview_window","window","opener"])"));
    EXPECT_EQ(out["opener"], nlohmann::json::parse(R"(["openPath","openUrl","revealItemInDir"])"));
    // Both flags are true only when assigning null left the property unchanged.
    EXPECT_TRUE(out["openerKept"]);
    EXPECT_TRUE(out["globalKept"]);
    // Empty means two things. Each catalogued command has a function under its camel-cased name
    // that sends exactly one message with that call name. Each window command, except list and
    // create, also works on the current-window handle and sends the label main.
    EXPECT_EQ(out["mismatches"], nlohmann::json::array());
    EXPECT_EQ(out["labels"], nlohmann::json::parse(R"(["main","main","main"])"));

    // Arguments are keyed the way the page API sends them: the window handle adds label, openUrl
    // adds with only when a program is given, and revealItemInDir wraps its one path in a paths
    // array.
    EXPECT_EQ(out["calls"], nlohmann::json::parse(R"([
        {"name":"app.name","args":{}},
        {"name":"window.title","args":{"label":"main"}},
        {"name":"window.set_title","args":{"label":"main","value":"New"}},
        {"name":"opener.open_url","args":{"url":"https://example.com/a?b#c"}},
        {"name":"opener.open_url","args":{"url":"https://example.com","with":"firefox"}},
        {"name":"opener.open_path","args":{"path":"/tmp/x"}},
        {"name":"opener.reveal_item_in_dir","args":{"paths":["/tmp/y"]}},
        {"name":"path.join","args":{"paths":["a","b"]}}])"));
    EXPECT_EQ(out["unlisten"]["name"], "event.unlisten");
    // The harness answers every call with its own name, so listen resolved to the id event.listen,
    // and unlisten sends that id with the event name.
    EXPECT_EQ(out["unlisten"]["args"],
              (nlohmann::json{{"event", "ready"}, {"eventId", "event.listen"}}));
    // Once unlisten has run, the handler is gone from the core callback table, so runCallback
    // returns a false value and payload 2 never reaches the listener.
    EXPECT_FALSE(out["afterUnlisten"]);
    EXPECT_EQ(out["events"], nlohmann::json::array({1}));
    // While a mock is set, getVersion resolves to the mock's value without sending anything; after
    // clearMocks the next call reaches the bridge again.
    EXPECT_EQ(out["mocked"],
              (nlohmann::json{{"mocked", "app.version"}, {"args", nlohmann::json::object()}}));
    EXPECT_TRUE(out["bridgeAfterMocks"]);
}

}  // namespace
}  // namespace vellomark::permissions
