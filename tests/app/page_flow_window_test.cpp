// The embedded local page in a real window under Xvfb, used as a user would: a fixture Wine prefix
// with three terminals, a loopback portal with one package, real pointer clicks through the X
// server. The page's DOM is read back through a "test.report" call that the test takes before the
// router sees it; the Experts folders are read from disk; a screenshot is checked for the theme's
// colours.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/call_router.h"
#include "app/page_source.h"
#include "app_context/app_context.h"
#include "commands/native_commands.h"
#include "net/support/http_server.h"
#include "platform/support/temp_folder.h"
#include "shell/bridge_script.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/local_origin.h"

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <gdk/gdkx.h>

namespace vellomark {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kAlphaId = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
constexpr std::string_view kBetaId = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";
constexpr std::string_view kGammaId = "D0E1F2A3B4C5D6E7F8091A2B3C4D5E6F";
constexpr std::string_view kAlpha = "Alpha Markets MetaTrader 5";
constexpr std::string_view kBeta = "Beta Broker Terminal";
constexpr std::string_view kGamma = "MetaTrader 5 (D0E1F2A3)";

constexpr std::string_view kEaName = "Vellomark-MT5-EA_v1.3.0.ex5";
constexpr std::string_view kLibraryName = "Vellomark-MT5-DLL.dll";

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}
const std::string kEaBytes = repeated("EA 1.3.0 ", 200);
const std::string kLibraryBytes = repeated("DLL 1.3.0 ", 200);

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// origin.txt as the terminal writes it: UTF-16 little-endian behind a byte-order mark.
std::string origin_text(std::string_view ascii) {
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// The product's files in an Experts folder, by name.
std::vector<std::string> product_files(const fs::path& terminal) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(terminal / "MQL5" / "Experts", error)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with("Vellomark-")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// An X server of the test's own. The window tests share one display and run side by side, and
// another test's window over this one would take its clicks and spoil its captures. The server
// gets SIGTERM when this process ends, however it ends.
class OwnDisplay {
  public:
    OwnDisplay() {
        gchar* found = g_find_program_in_path("Xvfb");
        if (found == nullptr) return;
        std::string program = found;
        g_free(found);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        std::vector<std::string> argv = {program,     "-displayfd", std::to_string(fds[1]),
                                         "-screen",   "0",          "1280x1024x24",
                                         "-nolisten", "tcp"};
        std::vector<char*> args;
        for (auto& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            fcntl(fds[1], F_SETFD, 0);
            execv(args[0], args.data());
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd reader{.fd = fds[0], .events = POLLIN, .revents = 0};
        char c = 0;
        // Xvfb writes the display number and a line break once it accepts clients.
        while (pid_ > 0 && poll(&reader, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (c != '\n' || number.empty()) return;
        if (const char* before = std::getenv("DISPLAY")) previous_ = before;
        name_ = ":" + number;
        setenv("DISPLAY", name_.c_str(), 1);
    }
    ~OwnDisplay() {
        if (previous_) {
            setenv("DISPLAY", previous_->c_str(), 1);
        } else if (!name_.empty()) {
            unsetenv("DISPLAY");
        }
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;
    /// ":N", or empty when the server did not start.
    [[nodiscard]] const std::string& name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
    std::optional<std::string> previous_;
};

// How long a window test may take before it gives up on the page.
constexpr guint kDeadlineSeconds = 240;

// One display for the whole test program: GTK stays on the display it was first opened on.
const OwnDisplay& own_display() {
    static const OwnDisplay display;
    return display;
}

struct Ran {
    bool ok = false;
    std::string out;
};

// Runs a program found on PATH and waits for it; the GTK loop stands still meanwhile, which the
// programs used here (xdotool, import, python3) never need.
Ran run_program(const std::vector<std::string>& argv) {
    std::vector<std::string> copies = argv;
    std::vector<char*> args;
    for (auto& arg : copies) args.push_back(arg.data());
    args.push_back(nullptr);
    gchar* out = nullptr;
    gint status = 0;
    GError* error = nullptr;
    Ran ran;
    if (g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                     nullptr, &status, &error)) {
        ran.ok = g_spawn_check_wait_status(status, nullptr);
        ran.out = out != nullptr ? out : "";
    } else {
        ran.out = error != nullptr ? error->message : "spawn failed";
    }
    g_free(out);
    g_clear_error(&error);
    return ran;
}

// The package as the portal offers it: the two product files inside a folder, and a file that is
// no product file.
Ran make_package(const fs::path& zip) {
    return run_program({"python3", "-c",
                        "import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "    z.writestr('Vellomark/" +
                            std::string(kEaName) +
                            "', sys.argv[2])\n"
                            "    z.writestr('Vellomark/" +
                            std::string(kLibraryName) +
                            "', sys.argv[3])\n"
                            "    z.writestr('Vellomark/README.txt', 'read me')\n",
                        zip.string(), kEaBytes, kLibraryBytes});
}

// The portal's package information and the package itself, which arrives after `delay`.
Ran serve_package(test::HttpServer& portal, const fs::path& package,
                  std::chrono::milliseconds delay) {
    Ran zipped = make_package(package);
    if (!zipped.ok) return zipped;
    portal.on("/pkg.zip", test::Reply{.status = 200,
                                      .headers = {{"content-type", "application/zip"}},
                                      .body = read_file(package),
                                      .delay = delay});
    portal.on("/api/downloads/vellomark-ea/info",
              test::Reply::text(200, json{{"fileName", "Vellomark-EA.zip"},
                                          {"fileSize", fs::file_size(package)},
                                          {"version", "1.3.0"},
                                          {"downloadUrl", portal.url("/pkg.zip")}}
                                         .dump()));
    return zipped;
}

// An RGB picture read from a binary PPM, as `import` writes it.
struct Picture {
    int width = 0;
    int height = 0;
    std::string rgb;

    [[nodiscard]] std::array<int, 3> at(double x, double y) const {
        const auto column = static_cast<std::size_t>(x);
        const auto row = static_cast<std::size_t>(y);
        const std::size_t i = (row * static_cast<std::size_t>(width) + column) * 3;
        if (column >= static_cast<std::size_t>(width) || row >= static_cast<std::size_t>(height))
            return {-1, -1, -1};
        return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
                static_cast<unsigned char>(rgb[i + 2])};
    }
};

std::optional<Picture> read_ppm(const fs::path& path) {
    std::istringstream in(read_file(path));
    std::string magic;
    in >> magic;
    std::vector<int> numbers;
    while (numbers.size() < 3 && in) {
        in >> std::ws;
        if (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            continue;
        }
        int n = 0;
        in >> n;
        numbers.push_back(n);
    }
    if (magic != "P6" || numbers.size() != 3 || numbers[2] != 255) return std::nullopt;
    in.get();
    Picture picture{.width = numbers[0], .height = numbers[1], .rgb = {}};
    picture.rgb.assign(std::istreambuf_iterator<char>(in), {});
    if (picture.rgb.size() != static_cast<std::size_t>(picture.width * picture.height * 3))
        return std::nullopt;
    return picture;
}

// The window as the X server holds it, through a PPM file at `ppm`.
std::optional<Picture> capture(GtkWidget* window, const fs::path& ppm) {
    const std::string id = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(window)));
    if (!run_program({"import", "-window", id, "-depth", "8", "ppm:" + ppm.string()}).ok)
        return std::nullopt;
    return read_ppm(ppm);
}

std::array<int, 3> rgb(std::uint32_t hex) {
    return {static_cast<int>(hex >> 16), static_cast<int>((hex >> 8) & 0xFF),
            static_cast<int>(hex & 0xFF)};
}

// Written before the page's own scripts: remembers every busy label and footer message that ever
// showed, however briefly, so that the test need not catch them by polling.
constexpr std::string_view kWitnessScript = R"JS(
(() => {
  const seen = [];
  window.__pageFlowSeen = seen;
  const note = (text) => { if (!seen.includes(text)) seen.push(text); };
  new MutationObserver(() => {
    for (const button of document.querySelectorAll("button.is-loading")) {
      const card = button.closest(".terminal-card");
      note("busy " + (card ? card.querySelector("h3").textContent : "") + ":" + button.textContent);
    }
    const alert = document.querySelector(".footer-alert");
    if (alert) note("footer " + alert.textContent);
  }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
})();
)JS";

// What the page shows, reported after two animation frames so that it has also been painted.
constexpr std::string_view kSnapshotScript = R"JS(
requestAnimationFrame(() => requestAnimationFrame(() => {
  const box = (e) => { if (!e) return null; const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
  const text = (s) => { const e = document.querySelector(s); return e ? e.textContent : null; };
  const page = {
    size: [innerWidth, innerHeight],
    pageScrolls: document.documentElement.scrollHeight > innerHeight || document.body.scrollHeight > innerHeight,
    loading: document.querySelector(".loading") !== null,
    logo: (() => { const img = document.querySelector(".logo"); return img ? [img.complete, img.naturalWidth, img.naturalHeight] : null; })(),
    badge: text(".version"),
    heading: text(".section-header h2"),
    footer: text(".footer-left"),
    footerButtons: [...document.querySelectorAll(".footer-buttons button")].map((b) => b.textContent),
    cards: [...document.querySelectorAll(".terminal-card")].map((card) => ({
      name: card.querySelector("h3").textContent,
      status: card.querySelector(".status").textContent,
      statusClass: card.querySelector(".status").className,
      selected: card.classList.contains("selected"),
      box: box(card),
      buttons: [...card.querySelectorAll("button")].map((b) => ({
        text: b.textContent, className: b.className, disabled: b.disabled, box: box(b),
      })),
    })),
    header: box(document.querySelector(".header")),
    logoBox: box(document.querySelector(".logo")),
    badgeBox: box(document.querySelector(".version")),
    footerBox: box(document.querySelector(".footer")),
    listBox: box(document.querySelector(".terminals-list")),
    seen: window.__pageFlowSeen || [],
  };
  window.__VELLOMARK_INTERNALS__.invoke("test.report", { k: "state", v: JSON.stringify(page) });
}));
)JS";

const json* card_named(const json& page, std::string_view name) {
    for (const auto& card : page["cards"]) {
        if (card["name"] == name) return &card;
    }
    return nullptr;
}

std::string status_of(const json& page, std::string_view name) {
    const json* card = card_named(page, name);
    return card != nullptr ? card->at("status").get<std::string>() : "(no card)";
}

std::vector<std::string> buttons_of(const json& page, std::string_view name) {
    std::vector<std::string> labels;
    if (const json* card = card_named(page, name)) {
        for (const auto& button : card->at("buttons")) labels.push_back(button["text"]);
    }
    return labels;
}

bool something_busy(const json& page) {
    for (const auto& card : page["cards"]) {
        for (const auto& button : card["buttons"]) {
            if (button["className"].get<std::string>().find("is-loading") != std::string::npos)
                return true;
        }
    }
    return false;
}

bool saw(const json& page, std::string_view text) {
    for (const auto& entry : page["seen"]) {
        if (entry == text) return true;
    }
    return false;
}

// The three fixture terminals listed, with the portal's version in the badge.
bool listed_with_latest_version(const json& page) {
    return !page["loading"].get<bool>() && page["cards"].size() == 3 &&
           page["badge"] == "Latest v1.3.0";
}

// One thing to wait for on the page, and what to do once it shows.
struct Step {
    std::string waits_for;
    std::function<bool(const json& page)> reached;
    std::function<void(const json& page)> then;
};

// Asks the page for a snapshot every 100 ms and walks the steps as the snapshots come in.
class PageDriver {
  public:
    void start(std::vector<Step> steps) { steps_ = std::move(steps); }
    void attach(shell::ShellWindow* window) { window_ = window; }

    void on_snapshot(const json& page) {
        asked_ = {};
        last_ = page;
        if (next_ >= steps_.size() || !steps_[next_].reached(page)) return;
        const Step& step = steps_[next_++];
        if (step.then) step.then(page);
    }
    // One snapshot at a time: on a loaded machine, snapshots asked for faster than the page
    // answers them would pile up and keep the page too busy to paint its images. A snapshot
    // that never comes (asked of a page that was going away) is asked again after a while.
    void poll() {
        const auto now = std::chrono::steady_clock::now();
        if (window_ == nullptr || (asked_ && now - *asked_ < std::chrono::seconds(10))) return;
        asked_ = now;
        window_->evaluate_script(std::string(kSnapshotScript));
    }

    [[nodiscard]] bool finished() const { return next_ == steps_.size(); }
    [[nodiscard]] std::string stuck_at() const {
        return finished() ? "" : steps_[next_].waits_for + "; the page last showed " + last_.dump();
    }

  private:
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    shell::ShellWindow* window_ = nullptr;
    std::optional<std::chrono::steady_clock::time_point> asked_;
    json last_;
};

// The window's top-left corner on the X screen; with no window manager the web view fills it
// from there (the page checks that its viewport is the window's full 700 x 550).
std::array<int, 2> screen_origin(GtkWidget* window) {
    gint x = 0;
    gint y = 0;
    gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
    return {x, y};
}

GtkWidget* toplevel_titled(std::string_view title) {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        const char* text = gtk_window_get_title(GTK_WINDOW(item->data));
        if (text != nullptr && title == text) found = GTK_WIDGET(item->data);
    }
    g_list_free(windows);
    return found;
}

struct Fixture {
    fs::path roaming;
    fs::path temp;
    fs::path alpha;
    fs::path beta;
    fs::path gamma;
};

// A Wine prefix's roaming folder with three terminals: one with an older EA, one without, one up to
// date and without origin.txt (its name falls back to the folder name).
Fixture make_fixture(const testing::TempFolder& root) {
    const std::string roaming = "wine/drive_c/users/trader/AppData/Roaming";
    const std::string terminals = roaming + "/MetaQuotes/Terminal/";
    const std::string alpha = terminals + std::string(kAlphaId);
    const std::string beta = terminals + std::string(kBetaId);
    const std::string gamma = terminals + std::string(kGammaId);
    root.file(alpha + "/origin.txt",
              origin_text("C:\\Program Files\\Alpha Markets MetaTrader 5\r\n"));
    root.file(alpha + "/MQL5/Experts/Vellomark-MT5-EA_v1.2.0.ex5", "EA 1.2.0");
    root.file(alpha + "/MQL5/Experts/Other Robot.ex5", "someone else's");
    root.file(beta + "/origin.txt", origin_text("C:\\Program Files\\Beta Broker Terminal\\"));
    root.folder(beta + "/MQL5");
    root.file(gamma + "/MQL5/Experts/Vellomark-MT5-EA_v1.3.0.ex5", "EA 1.3.0 of before");
    return {.roaming = root.at(roaming),
            .temp = root.folder("temp"),
            .alpha = root.at(alpha),
            .beta = root.at(beta),
            .gamma = root.at(gamma)};
}

void click_at(GtkWidget* window, const json& box) {
    const auto origin = screen_origin(window);
    const int x = origin[0] + static_cast<int>(box[0].get<double>() + box[2].get<double>() / 2);
    const int y = origin[1] + static_cast<int>(box[1].get<double>() + box[3].get<double>() / 2);
    const Ran ran = run_program(
        {"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
    EXPECT_TRUE(ran.ok) << ran.out;
}

// Clicks the button labelled `label` on the card named `name`.
void click_button(GtkWidget* window, const json& page, std::string_view name,
                  std::string_view label) {
    if (const json* card = card_named(page, name)) {
        for (const auto& button : card->at("buttons")) {
            if (button["text"] == label) {
                click_at(window, button["box"]);
                return;
            }
        }
    }
    ADD_FAILURE() << "no button \"" << label << "\" on the card \"" << name
                  << "\": " << page.dump();
}

// Runs the embedded page in window "main" with the real router and the witness script, until the
// driver's steps close the window or a generous bound passes. `window` is set in the setup hook,
// which then calls `on_setup` while the hook still holds the first event.
std::expected<void, std::string> run_page(const AppContext& context, const CallRouter& router,
                                          PageDriver& driver, GtkWidget*& window,
                                          const std::function<void()>& on_setup = {}) {
    const WindowSettings& main = context.settings.windows.front();
    std::vector<std::string> page_scripts(context.page_api_scripts.begin(),
                                          context.page_api_scripts.end());
    page_scripts.emplace_back(shell::link_click_script());
    page_scripts.emplace_back(kWitnessScript);
    // Built apart from the options: g++ 12 -O2 warns falsely of an uninitialized start_url when
    // it is made inside the nested initializer.
    shell::WindowOptions window_options{
        .label = main.label,
        .title = main.title,
        .width = main.width,
        .height = main.height,
        .center = main.center,
        .resizable = main.resizable,
        .incognito = true,
        .background = kPageBackground,
        .start_url = std::string(shell::kLocalOrigin) + "/index.html"};
    shell::ShellOptions options{
        .window = std::move(window_options),
        .local_scheme = std::string(shell::kLocalScheme),
        .serve_local =
            [&context](std::string_view url) { return serve_local_page(*context.assets, url); },
        .bridge_origins = {std::string(shell::kLocalOrigin)},
        .document_start_scripts = std::move(page_scripts),
        .on_call = [&](const shell::PageCall& call, shell::ShellApp& app) -> shell::CallRoute {
            if (call.name == "test.report") {
                driver.on_snapshot(
                    json::parse(nlohmann::json::parse(call.payload)["v"].get<std::string>()));
                return shell::PageReply{.ok = true, .json = "null"};
            }
            return router.route(call, app);
        },
        .setup = [&](shell::ShellApp& app) -> std::expected<void, std::string> {
            driver.attach(app.find_window(main.label));
            window = toplevel_titled(main.title);
            if (window == nullptr) return std::unexpected("no window titled " + main.title);
            if (on_setup) on_setup();
            return {};
        },
    };

    const guint poll = g_timeout_add(
        100,
        [](gpointer data) -> gboolean {
            static_cast<PageDriver*>(data)->poll();
            return G_SOURCE_CONTINUE;
        },
        &driver);
    // A page that never gets there must not hang the suite; the bound is generous, as each
    // capture may take long on a loaded machine.
    bool timed_out = false;
    const guint deadline = g_timeout_add_seconds(
        kDeadlineSeconds,
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        &timed_out);
    const auto ran = shell::run_gtk_shell(std::move(options));
    g_source_remove(poll);
    if (!timed_out) g_source_remove(deadline);
    if (!ran) return std::unexpected(ran.error().text);
    return {};
}

TEST(PageFlowWindow, ListsTheTerminalsInstallsUpdatesAndRemovesThroughThePage) {
    ASSERT_FALSE(own_display().name().empty()) << "Xvfb did not start";
    const testing::TempFolder root;
    const Fixture fixture = make_fixture(root);
    test::HttpServer portal;
    const Ran served = serve_package(portal, root.at("pkg.zip"), std::chrono::milliseconds(0));
    ASSERT_TRUE(served.ok) << served.out;

    auto context = create_app_context(remote_manager_url());
    ASSERT_TRUE(context.has_value()) << context.error();
    auto check = shell::CallerCheck::create(
        {.window_label_glob = "main", .remote_manager_url = remote_manager_url()});
    ASSERT_TRUE(check.has_value()) << check.error();
    const CallRouter router(*context,
                            CommandEnv{.roaming_folder = fixture.roaming.string(),
                                       .temp_folder = fixture.temp.string(),
                                       .portal_url = portal.origin(),
                                       .trusted_roots_pem = {}},
                            native_commands(), std::move(*check));

    const char* keep = std::getenv("VELLOMARK_SCREENSHOT_DIR");
    const fs::path shots = keep != nullptr ? fs::path(keep) : fs::path(root.path());
    fs::create_directories(shots);
    const fs::path screenshot = shots / "page-flow-700x550.png";

    GtkWidget* window = nullptr;
    std::optional<Picture> drawn;
    PageDriver driver;
    json listed;
    json installed;
    json updated;
    json removed;
    std::vector<std::string> beta_after_install;
    std::string beta_ea;
    std::string beta_library;
    std::vector<std::string> alpha_after_update;
    std::vector<std::string> beta_after_removal;
    driver.start({
        {.waits_for = "the three terminals listed with the latest version",
         .reached = &listed_with_latest_version,
         .then =
             [&](const json& page) {
                 listed = page;
                 // The pointer starts in the middle of the screen, over a card: move it off the
                 // window.
                 EXPECT_TRUE(run_program({"xdotool", "mousemove", "--sync", "0", "0"}).ok);
             }},
        // The web view draws in a process of its own, and its frames reach the X window a little
        // after the page's state: the window is captured until it shows the logo and the cards, and
        // the next capture is the same.
        {.waits_for = "the list drawn in the window, without the pointer",
         .reached =
             [&](const json&) {
                 auto shot = capture(window, root.at("capture.ppm"));
                 if (!shot) return false;
                 const bool settled = drawn && drawn->rgb == shot->rgb;
                 drawn = std::move(shot);
                 const json& logo = listed["logoBox"];
                 const json& card = card_named(listed, kBeta)->at("box");
                 return settled &&
                        drawn->at(logo[0].get<double>() + 20, logo[1].get<double>() + 20) !=
                            rgb(0x16161f) &&
                        drawn->at(card[0].get<double>() + 4, card[1].get<double>() + 4) ==
                            rgb(0x1a1a24);
             },
         .then =
             [&](const json& page) {
                 const std::string id =
                     std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(window)));
                 const Ran shot = run_program({"import", "-window", id, screenshot.string()});
                 EXPECT_TRUE(shot.ok) << shot.out;
                 click_button(window, page, kBeta, "Install");
             }},
        {.waits_for = std::string(kBeta) + " turning up to date",
         .reached =
             [](const json& page) {
                 return !something_busy(page) && status_of(page, kBeta) == "✓ Up to Date (v1.3.0)";
             },
         .then =
             [&](const json& page) {
                 installed = page;
                 beta_after_install = product_files(fixture.beta);
                 beta_ea = read_file(fixture.beta / "MQL5/Experts" / kEaName);
                 beta_library = read_file(fixture.beta / "MQL5/Experts" / kLibraryName);
                 click_button(window, page, kAlpha, "Update");
             }},
        {.waits_for = std::string(kAlpha) + " turning up to date",
         .reached =
             [](const json& page) {
                 return !something_busy(page) && status_of(page, kAlpha) == "✓ Up to Date (v1.3.0)";
             },
         .then =
             [&](const json& page) {
                 updated = page;
                 alpha_after_update = product_files(fixture.alpha);
                 click_button(window, page, kBeta, "Uninstall");
             }},
        {.waits_for = std::string(kBeta) + " turning not installed again",
         .reached =
             [](const json& page) {
                 return !something_busy(page) && status_of(page, kBeta) == "○ Not Installed";
             },
         .then =
             [&](const json& page) {
                 removed = page;
                 beta_after_removal = product_files(fixture.beta);
                 // Closed as a user closes it, which ends the shell's loop.
                 gtk_window_close(GTK_WINDOW(window));
             }},
    });

    const auto ran = run_page(*context, router, driver, window);
    ASSERT_TRUE(ran.has_value()) << ran.error();
    ASSERT_TRUE(driver.finished()) << "waited in vain for " << driver.stuck_at();

    // The list as it first shows: each terminal with its status and its buttons, in a page that
    // fills the 700 x 550 window and never scrolls as a whole.
    EXPECT_EQ(listed["size"], json::array({700, 550}));
    EXPECT_EQ(listed["logo"], json::array({true, 512, 512}));
    EXPECT_FALSE(listed["pageScrolls"].get<bool>());
    EXPECT_EQ(listed["heading"], "3 MT5 Terminals Detected");
    EXPECT_EQ(status_of(listed, kAlpha), "↑ v1.2.0 → v1.3.0");
    EXPECT_EQ(status_of(listed, kBeta), "○ Not Installed");
    EXPECT_EQ(status_of(listed, kGamma), "✓ Up to Date (v1.3.0)");
    EXPECT_EQ(buttons_of(listed, kAlpha), (std::vector<std::string>{"Update", "Uninstall"}));
    EXPECT_EQ(buttons_of(listed, kBeta), (std::vector<std::string>{"Install"}));
    EXPECT_EQ(buttons_of(listed, kGamma), (std::vector<std::string>{"Uninstall"}));
    EXPECT_EQ(card_named(listed, kAlpha)->at("statusClass"), "status needs-update");
    EXPECT_EQ(card_named(listed, kBeta)->at("statusClass"), "status not-installed");
    EXPECT_EQ(card_named(listed, kGamma)->at("statusClass"), "status installed");
    for (const auto& card : listed["cards"]) {
        for (const auto& button : card["buttons"]) EXPECT_FALSE(button["disabled"].get<bool>());
    }
    EXPECT_EQ(listed["footer"], "Refresh Expert Advisors in MT5 Navigator to see updates.");
    EXPECT_EQ(listed["footerButtons"], json::array());

    // Install on the card: the busy label, the files from the loopback package (the archive's
    // folder dropped, the file that is no product file left out), the success message, the new
    // status.
    EXPECT_TRUE(saw(installed, "busy " + std::string(kBeta) + ": Installing..."))
        << installed["seen"];
    EXPECT_TRUE(saw(installed, "footer ✓ Installed v1.3.0 to " + std::string(kBeta)))
        << installed["seen"];
    EXPECT_EQ(beta_after_install,
              (std::vector<std::string>{std::string(kLibraryName), std::string(kEaName)}));
    EXPECT_EQ(beta_ea, kEaBytes);
    EXPECT_EQ(beta_library, kLibraryBytes);
    EXPECT_EQ(buttons_of(installed, kBeta), (std::vector<std::string>{"Uninstall"}));

    // Update on the older terminal's card writes the new files beside the old EA file, and the
    // greatest version is the one that shows.
    EXPECT_TRUE(saw(updated, "footer ✓ Installed v1.3.0 to " + std::string(kAlpha)))
        << updated["seen"];
    EXPECT_EQ(alpha_after_update,
              (std::vector<std::string>{std::string(kLibraryName), "Vellomark-MT5-EA_v1.2.0.ex5",
                                        std::string(kEaName)}));
    EXPECT_EQ(read_file(fixture.alpha / "MQL5/Experts" / kEaName), kEaBytes);
    EXPECT_EQ(buttons_of(updated, kAlpha), (std::vector<std::string>{"Uninstall"}));

    // Uninstall removes both product files and leaves the card installable again.
    EXPECT_TRUE(saw(removed, "busy " + std::string(kBeta) + ": Removing...")) << removed["seen"];
    EXPECT_TRUE(saw(removed, "footer ✓ Uninstalled EA from " + std::string(kBeta)))
        << removed["seen"];
    EXPECT_EQ(beta_after_removal, std::vector<std::string>{});
    EXPECT_EQ(buttons_of(removed, kBeta), (std::vector<std::string>{"Install"}));
    EXPECT_EQ(status_of(removed, kAlpha), "✓ Up to Date (v1.3.0)");
    EXPECT_EQ(status_of(removed, kGamma), "✓ Up to Date (v1.3.0)");
    EXPECT_TRUE(fs::exists(fixture.alpha / "MQL5/Experts/Other Robot.ex5"));
    EXPECT_EQ(read_file(fixture.gamma / "MQL5/Experts" / kEaName), "EA 1.3.0 of before");

    // Clicks on a card's buttons never select the card.
    for (const json* page : {&listed, &installed, &updated, &removed}) {
        for (const auto& card : (*page)["cards"])
            EXPECT_FALSE(card["selected"].get<bool>()) << card.dump();
    }
    // The package came down once, for the version check; both installations took it from the cache.
    EXPECT_EQ(portal.hits("/pkg.zip"), 1U);

    // The window has the theme's colours where the page put its parts.
    ASSERT_TRUE(drawn.has_value());
    EXPECT_EQ(drawn->width, 700);
    EXPECT_EQ(drawn->height, 550);
    const auto colour_at = [&](const json& box, double dx, double dy) {
        return drawn->at(box[0].get<double>() + dx, box[1].get<double>() + dy);
    };
    const auto middle = [](const json& box) { return box[3].get<double>() / 2; };
    EXPECT_EQ(colour_at(listed["header"], 4, 4), rgb(0x16161f)) << "header";
    EXPECT_EQ(colour_at(listed["footerBox"], 4, 4), rgb(0x16161f)) << "footer";
    EXPECT_EQ(colour_at(listed["badgeBox"], 4, middle(listed["badgeBox"])), rgb(0x24c2ff))
        << "badge";
    const json& beta_card = *card_named(listed, kBeta);
    EXPECT_EQ(colour_at(beta_card["box"], 4, middle(beta_card["box"])), rgb(0x1a1a24)) << "card";
    const json& install = beta_card["buttons"][0];
    EXPECT_EQ(colour_at(install["box"], 4, middle(install["box"])), rgb(0x24c2ff))
        << "install button";
    const json& update = card_named(listed, kAlpha)->at("buttons")[0];
    EXPECT_EQ(colour_at(update["box"], 4, middle(update["box"])), rgb(0x16161f)) << "update button";
    // The page background: the dark gradient from #0a0a0f to #12121a, seen through the list's
    // padding.
    const auto background = colour_at(listed["listBox"], 4, 4);
    EXPECT_TRUE(background[0] >= 0x0a && background[0] <= 0x12 && background[2] >= 0x0f &&
                background[2] <= 0x1a)
        << background[0] << "," << background[1] << "," << background[2];
}

// The install button's cyan, dimmed over the card as a busy and disabled button is drawn; the
// opacity read from the green channel must fit the other two.
bool dimmed_install_button(const std::array<int, 3>& pixel) {
    const std::array<int, 3> cyan = rgb(0x24c2ff);
    const std::array<int, 3> card = rgb(0x1a1a24);
    const double opacity = static_cast<double>(pixel[1] - card[1]) / (cyan[1] - card[1]);
    if (opacity < 0.3 || opacity > 0.95) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::abs(pixel[i] - (card[i] + opacity * (cyan[i] - card[i]))) > 4) return false;
    }
    return true;
}

// Both downloads of the package take seconds: the version check's at start-up, and the
// installation's after the cached package has gone. While each runs, the window shows what the
// page shows: the dark loading screen, then the card's busy label. Before either, while the
// setup hook holds the first event, the window is already dark.
TEST(PageFlowWindow, SlowDownloadsShowTheLoadingScreenThenTheBusyLabel) {
    ASSERT_FALSE(own_display().name().empty()) << "Xvfb did not start";
    const testing::TempFolder root;
    const Fixture fixture = make_fixture(root);
    test::HttpServer portal;
    const Ran served = serve_package(portal, root.at("pkg.zip"), std::chrono::seconds(4));
    ASSERT_TRUE(served.ok) << served.out;
    // The cache file appears only once a download has ended.
    const fs::path cached = fixture.temp / "vellomark-manager" / "Vellomark-MT5-EA_v1.3.0.zip";

    auto context = create_app_context("https://127.0.0.1:9");
    ASSERT_TRUE(context.has_value()) << context.error();
    auto check = shell::CallerCheck::create({.remote_manager_url = "https://127.0.0.1:9"});
    ASSERT_TRUE(check.has_value()) << check.error();
    const CallRouter router(*context,
                            CommandEnv{.roaming_folder = fixture.roaming.string(),
                                       .temp_folder = fixture.temp.string(),
                                       .portal_url = portal.origin(),
                                       .trusted_roots_pem = {}},
                            native_commands(), std::move(*check));

    GtkWidget* window = nullptr;
    std::optional<Picture> first;
    std::optional<Picture> loading;
    bool busy_drawn = false;
    PageDriver driver;
    const auto shot = [&]() { return capture(window, root.at("capture.ppm")); };
    driver.start({
        {.waits_for = "the loading screen drawn while the version check downloads the package",
         .reached =
             [&](const json& page) {
                 if (!page["loading"].get<bool>() || portal.hits("/pkg.zip") < 1) return false;
                 auto picture = shot();
                 const json& header = page["header"];
                 // Still downloading after the capture: the frame was drawn during the download.
                 if (!picture || fs::exists(cached) ||
                     picture->at(header[0].get<double>() + 4, header[1].get<double>() + 4) !=
                         rgb(0x16161f))
                     return false;
                 loading = std::move(picture);
                 return true;
             },
         .then = {}},
        {.waits_for = "the list",
         .reached = &listed_with_latest_version,
         .then =
             [&](const json& page) {
                 fs::remove(cached);
                 click_button(window, page, kBeta, "Install");
             }},
        {.waits_for = std::string(kBeta) + "'s busy label drawn while the installation downloads",
         .reached =
             [&](const json& page) {
                 const json* card = card_named(page, kBeta);
                 if (card == nullptr || card->at("buttons").empty()) return false;
                 const json& button = card->at("buttons")[0];
                 // The label follows the spinner's space.
                 if (!button["text"].get<std::string>().ends_with("Installing...") ||
                     button["className"].get<std::string>().find("is-loading") == std::string::npos)
                     return false;
                 // The frames reach the window a little after the page's state: captured until
                 // the window shows what the page says, while the download still runs.
                 const auto picture = shot();
                 const json& box = button["box"];
                 busy_drawn = picture && !fs::exists(cached) &&
                              dimmed_install_button(
                                  picture->at(box[0].get<double>() + 4,
                                              box[1].get<double>() + box[3].get<double>() / 2));
                 return busy_drawn;
             },
         .then = {}},
        {.waits_for = std::string(kBeta) + " turning up to date",
         .reached =
             [](const json& page) {
                 return !something_busy(page) && status_of(page, kBeta) == "✓ Up to Date (v1.3.0)";
             },
         .then = [&](const json&) { gtk_window_close(GTK_WINDOW(window)); }},
    });
    const auto ran = run_page(*context, router, driver, window, [&] {
        // The hook holds the first event: the window cannot draw, the X server fills it.
        gdk_display_sync(gtk_widget_get_display(window));
        first = shot();
    });
    ASSERT_TRUE(ran.has_value()) << ran.error();
    ASSERT_TRUE(driver.finished()) << "waited in vain for " << driver.stuck_at();

    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->at(350, 275), rgb(0x0a0a0f)) << "the window before the page's first frame";
    ASSERT_TRUE(loading.has_value());
    // The loading screen's background below the header: the dark gradient.
    const auto below = loading->at(350, 400);
    EXPECT_TRUE(below[0] <= 0x12 && below[1] <= 0x12 && below[2] <= 0x1a)
        << below[0] << "," << below[1] << "," << below[2];
    EXPECT_TRUE(busy_drawn);
    EXPECT_EQ(product_files(fixture.beta),
              (std::vector<std::string>{std::string(kLibraryName), std::string(kEaName)}));
}

}  // namespace
}  // namespace vellomark
