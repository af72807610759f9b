/// @brief The page services' hold on window "main": its GTK handles, the native events it sends to
/// the page, and freeing the pages' resources when it closes.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <string>
#include <string_view>

#include "shell/services/event_bus.h"
#include "shell/services/resource_table.h"
#include "shell/shell_api.h"

namespace vellomark::shell::services {

/// Native events, sent to page listeners of the window and to the application's listeners.
inline constexpr std::string_view kResizedEvent = "window:resized";
inline constexpr std::string_view kMovedEvent = "window:moved";
inline constexpr std::string_view kFocusEvent = "window:focus-changed";
inline constexpr std::string_view kCloseRequestedEvent = "window:close-requested";
inline constexpr std::string_view kThemeEvent = "window:theme-changed";

class WindowHost {
  public:
    WindowHost(EventBus& bus, ResourceTable& resources) : bus_(bus), resources_(resources) {}
    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    /// Takes hold of window "main" once it exists; calling again does nothing.
    void attach(ShellApp& app);
    /// Runs when the window closes: listeners and resources go with it.
    std::function<void()> on_closed;
    /// Runs when a new document commits in the window, after its listeners and resources went.
    std::function<void()> on_new_page;

    /// The window under `label`, or "window not found: {label}".
    [[nodiscard]] std::expected<GtkWindow*, std::string> window(std::string_view label) const;
    /// The web view under `label`, or "webview not found: {label}".
    [[nodiscard]] std::expected<WebKitWebView*, std::string> web_view(std::string_view label) const;
    [[nodiscard]] const std::string& label() const { return label_; }

    /// "dark" or "light": the background colour of the theme GTK draws the window with, else the
    /// GTK settings it uses.
    [[nodiscard]] static std::string theme(GtkWidget* widget);

  private:
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static gboolean on_focus(GtkWidget*, GdkEventFocus*, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static void on_theme(GObject*, GParamSpec*, gpointer self);
    void emit(std::string_view event, const nlohmann::json& payload);
    void detach();

    EventBus& bus_;
    ResourceTable& resources_;
    ShellWindow* shell_window_ = nullptr;
    GtkWindow* window_ = nullptr;
    WebKitWebView* web_view_ = nullptr;
    GtkSettings* settings_ = nullptr;
    std::string label_;
    std::string last_theme_;
    int last_x_ = 0, last_y_ = 0, last_width_ = 0, last_height_ = 0;
};

}  // namespace vellomark::shell::services
