/// @brief What the desktop shell offers the program: the window contract, the page calls, the setup hook.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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
    /// Queues a script for the window's web view; it runs after the current event, once a page is there.
    virtual void evaluate_script(std::string script) = 0;
    [[nodiscard]] virtual std::string title() const = 0;
    [[nodiscard]] virtual NativeWindow native() const { return {}; }
};

/// The running application as the setup hook sees it.
class ShellApp {
public:
    virtual ~ShellApp() = default;
    [[nodiscard]] virtual ShellWindow* find_window(std::string_view label) = 0;
    /// Hands an address to the system's default program for it.
    [[nodiscard]] virtual std::expected<void, std::string> open_with_default_program(
        std::string_view url) = 0;
};

/// One call that a page sent through the bridge, once its per-start key has been checked.
struct PageCall {
    std::string name;
    std::string payload;  ///< JSON text of the arguments, or raw bytes when `is_bytes`
    bool is_bytes = false;
    std::string window_label;
    std::string webview_label;
    std::string page_url;  ///< the web view's current URI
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
    bool visible = true;
    bool focus = true;
    bool developer_tools = false;
    std::string start_url;  ///< absolute URL of the first page
    std::optional<RgbaImageView> icon;
};

struct ShellOptions {
    WindowOptions window;
    /// Scheme name of the local origin (e.g. "app") and the function that answers its requests.
    std::string local_scheme;
    std::function<std::optional<LocalResponse>(std::string_view url)> serve_local;
    /// Scripts added at document start to the top frame of every page, after the bridge.
    std::vector<std::string> document_start_scripts;
    /// Handles every keyed call on the main thread; the answer goes back to the page.
    std::function<PageReply(const PageCall&, ShellApp&)> on_call;
    /// Runs once inside the first event, after the window exists; an error ends start-up.
    std::function<std::expected<void, std::string>(ShellApp&)> setup;
};

}  // namespace vellomark::shell
