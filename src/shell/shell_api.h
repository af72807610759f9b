/// @brief What the desktop shell offers the program: the window contract, the page calls, the setup
/// hook.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/rgba_image.h"

namespace vellomark::shell {

/// The backend's own handles of a window (GTK: the GtkWindow and its WebKitWebView), for the page
/// services that live beside the backend; null where there is no such window.
struct NativeWindow {
    void* window = nullptr;
    void* web_view = nullptr;
};

/// A window the shell created, as code outside the shell may use it.
class ShellWindow {
  public:
    virtual ~ShellWindow() = default;
    [[nodiscard]] virtual std::string label() const = 0;
    /// Queues a script for the window's web view; it runs after the current event, once a page is
    /// there.
    virtual void evaluate_script(std::string script) = 0;
    [[nodiscard]] virtual std::string title() const = 0;
    [[nodiscard]] virtual NativeWindow native() const { return {}; }
};

class ShellApp;

/// The rest of a setup, run on the main thread; an error ends start-up.
using SetupStep = std::function<std::expected<void, std::string>(ShellApp&)>;

/// The running application as the setup hook sees it.
class ShellApp {
  public:
    virtual ~ShellApp() = default;
    [[nodiscard]] virtual ShellWindow* find_window(std::string_view label) = 0;
    /// Hands an address to the system's default program for it.
    [[nodiscard]] virtual std::expected<void, std::string> open_with_default_program(
        std::string_view url) = 0;
    /// For the setup hook, whose work would hold the main thread: `work` runs on a thread of its
    /// own while the window maps and paints, then the step it returns (if any) on the main
    /// thread. Start-up waits for both as for the hook itself: no page is served and no call is
    /// taken before. After `limit` it goes on without them, and a later step is dropped. This
    /// default, for shells without an event loop, runs both at once.
    [[nodiscard]] virtual std::expected<void, std::string> continue_setup_off_thread(
        std::chrono::milliseconds limit, std::function<SetupStep()> work) {
        (void)limit;
        const SetupStep step = work();
        return step ? step(*this) : std::expected<void, std::string>{};
    }
};

/// One call that a page sent through the bridge, once its per-start key has been checked.
struct PageCall {
    std::string name;
    std::string payload;  ///< JSON text of the arguments, or raw bytes when `is_bytes`
    bool is_bytes = false;
    std::string window_label;
    std::string webview_label;
    /// The address of the document committed in the web view when the call arrived; a
    /// navigation still pending, or one that failed, never counts.
    std::string page_url;
};

/// Why the shell stopped before the user closed the window.
struct ShellError {
    enum class Stage { start, window, setup } stage;
    std::string text;
};

/// The answer: a JSON value when `ok`, the rejection value (JSON) otherwise.
struct PageReply {
    bool ok;
    std::string json;
};

/// Work that runs on the shell's command thread; its reply goes back to the page from the main
/// thread.
using CommandJob = std::function<PageReply()>;

/// Takes a call's answer to the page; called once, on the main thread.
using ReplySink = std::function<void(PageReply)>;

/// A call whose answer comes later on the main thread (a D-Bus service that takes its time): it
/// starts at once with the sink for its answer, and the window goes on meanwhile.
using LaterReply = std::function<void(ReplySink)>;

/// What becomes of a call: answered at once on the main thread, a command for the command
/// thread, or answered later on the main thread.
using CallRoute = std::variant<PageReply, CommandJob, LaterReply>;

/// One HTTP answer for a request to the local origin.
struct LocalResponse {
    int status = 200;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

struct WindowOptions {
    std::string label;
    std::string title;
    double width = 800;
    double height = 600;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool decorations = true;
    bool minimizable = true;
    bool closable = true;
    bool visible = true;
    bool focus = true;
    /// Files dropped on the window are taken by the shell, never handed to the page.
    bool drag_drop = true;
    /// Ctrl with +, -, 0 or the mouse wheel zooms the page.
    bool zoom_hotkeys = false;
    /// Private browsing: nothing of the page's data (storage, cookies, cache) outlives the run.
    bool incognito = false;
    /// Where the page's data is kept between runs when not `incognito`; empty: under the
    /// user's data and cache folders, in a folder named `data_name`.
    std::string data_directory;
    std::string data_name = "vellomark";
    bool developer_tools = false;
    /// Painted behind the page, and in the window before its first frame: 0xRRGGBB.
    std::optional<std::uint32_t> background;
    std::string start_url;  ///< absolute URL of the first page
    std::optional<RgbaImageView> icon;
};

struct ShellOptions {
    WindowOptions window;
    /// Scheme name of the local origin (e.g. "app") and the function that answers its requests.
    std::string local_scheme;
    std::function<std::optional<LocalResponse>(std::string_view url)> serve_local;
    /// Origins (as shell/page_origin.h writes them) whose documents get the keyed bridge; every
    /// other document gets one that refuses each call and never sees the key.
    std::vector<std::string> bridge_origins;
    /// Scripts added at document start to the top frame of every page, after the bridge.
    std::vector<std::string> document_start_scripts;
    /// Takes every keyed call on the main thread: answers it there, or hands back the command
    /// that the command thread runs, one at a time, in the order the calls came.
    std::function<CallRoute(const PageCall&, ShellApp&)> on_call;
    /// Runs once inside the first event, after the window exists; an error ends start-up. It may
    /// leave work to finish off the main thread (ShellApp::continue_setup_off_thread).
    std::function<std::expected<void, std::string>(ShellApp&)> setup;
};

}  // namespace vellomark::shell
