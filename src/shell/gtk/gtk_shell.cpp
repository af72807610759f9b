#include "shell/gtk/gtk_shell.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/gtk/bridge_script.h"
#include "shell/gtk/glib_ptr.h"

namespace vellomark::shell {
namespace {

class GtkShell;

class GtkShellWindow final : public ShellWindow {
public:
    explicit GtkShellWindow(GtkShell& shell) : shell_(shell) {}
    [[nodiscard]] std::string label() const override;
    void evaluate_script(std::string script) override;
    [[nodiscard]] std::string title() const override;
    [[nodiscard]] NativeWindow native() const override;

private:
    GtkShell& shell_;
};

class GtkShell final : public ShellApp {
public:
    explicit GtkShell(ShellOptions options)
        : options_(std::move(options)), key_(draw_bridge_key()), window_handle_(*this) {}

    std::expected<void, ShellError> run();

    ShellWindow* find_window(std::string_view label) override {
        return window_ != nullptr && label == options_.window.label ? &window_handle_ : nullptr;
    }

    std::expected<void, std::string> open_with_default_program(std::string_view url) override {
        GError* raw = nullptr;
        const std::string address(url);
        if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &raw) == FALSE) {
            GErrorPtr error(raw);
            return std::unexpected(error ? std::string(error->message) : "failed to open " + address);
        }
        return {};
    }

    const ShellOptions& options() const { return options_; }
    GtkWidget* window() const { return window_; }
    WebKitWebView* web_view() const { return web_view_; }

    void evaluate(std::string script) {
        if (!page_committed_) {
            // Before the first page commits, a script would run in the blank document and be lost.
            queued_scripts_.push_back(std::move(script));
            return;
        }
        webkit_web_view_evaluate_javascript(web_view_, script.c_str(), -1, nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    }

private:
    static gboolean on_first_event(gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer);
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self);
    static void on_local_request(WebKitURISchemeRequest* request, gpointer self);

    std::expected<void, std::string> create_window();
    void fail(ShellError::Stage stage, std::string text) {
        if (!error_) {
            error_ = ShellError{stage, std::move(text)};
        }
        gtk_main_quit();
    }

    ShellOptions options_;
    std::string key_;
    GtkShellWindow window_handle_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* web_view_ = nullptr;
    bool page_committed_ = false;
    std::vector<std::string> queued_scripts_;
    // Calls without the key stay unanswered; their replies are released with the page.
    std::vector<GObjectPtr<WebKitScriptMessageReply>> unanswered_;
    std::optional<ShellError> error_;
};

std::string GtkShellWindow::label() const { return shell_.options().window.label; }

void GtkShellWindow::evaluate_script(std::string script) { shell_.evaluate(std::move(script)); }

std::string GtkShellWindow::title() const {
    const char* title = gtk_window_get_title(GTK_WINDOW(shell_.window()));
    return title != nullptr ? title : "";
}

NativeWindow GtkShellWindow::native() const {
    return {.window = shell_.window(), .web_view = shell_.web_view()};
}

std::expected<void, ShellError> GtkShell::run() {
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
        return std::unexpected(
            ShellError{ShellError::Stage::start, "failed to initialize GTK: cannot open display"});
    }
    g_idle_add_full(G_PRIORITY_HIGH, &GtkShell::on_first_event, this, nullptr);
    gtk_main();
    if (window_ != nullptr) {
        gtk_widget_destroy(window_);
        window_ = nullptr;
    }
    unanswered_.clear();
    if (error_) {
        return std::unexpected(*error_);
    }
    return {};
}

gboolean GtkShell::on_first_event(gpointer self_ptr) {
    auto& self = *static_cast<GtkShell*>(self_ptr);
    if (auto created = self.create_window(); !created) {
        self.fail(ShellError::Stage::window, created.error());
        return G_SOURCE_REMOVE;
    }
    // Nothing else is served until the hook returns: it runs inside this very event.
    if (self.options_.setup) {
        if (auto done = self.options_.setup(self); !done) {
            self.fail(ShellError::Stage::setup, done.error());
        }
    }
    return G_SOURCE_REMOVE;
}

std::expected<void, std::string> GtkShell::create_window() {
    const auto& w = options_.window;
    WebKitWebContext* context = webkit_web_context_get_default();
    if (!options_.local_scheme.empty()) {
        webkit_web_context_register_uri_scheme(context, options_.local_scheme.c_str(),
                                               &GtkShell::on_local_request, this, nullptr);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(
            webkit_web_context_get_security_manager(context), options_.local_scheme.c_str());
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const auto add_script = [content](const std::string& source) {
        WebKitUserScript* script = webkit_user_script_new(
            source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    };
    add_script(bridge_script(key_, w.label));
    for (const auto& source : options_.document_start_scripts) {
        add_script(source);
    }
    const std::string channel(kMessageChannel);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, channel.c_str(),
                                                                           nullptr);
    g_signal_connect(content, ("script-message-with-reply-received::" + channel).c_str(),
                     G_CALLBACK(&GtkShell::on_message), this);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, nullptr));
    g_object_unref(content);  // the view holds its own reference
    web_view_ = view;

    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, w.developer_tools ? TRUE : FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    g_signal_connect(view, "load-changed", G_CALLBACK(&GtkShell::on_load_changed), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (window_ == nullptr) {
        return std::unexpected("the window could not be created");
    }
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, w.title.c_str());
    gtk_window_set_default_size(window, static_cast<gint>(w.width), static_cast<gint>(w.height));
    gtk_window_set_resizable(window, w.resizable ? TRUE : FALSE);
    gtk_window_set_decorated(window, w.decorations ? TRUE : FALSE);
    gtk_window_set_accept_focus(window, w.focus ? TRUE : FALSE);
    if (w.center) {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    }
    if (w.icon && w.icon->pixels.size() == std::size_t{w.icon->width} * w.icon->height * 4) {
        GBytesPtr bytes(g_bytes_new_static(w.icon->pixels.data(), w.icon->pixels.size()));
        GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(
            bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(w.icon->width),
            static_cast<int>(w.icon->height), static_cast<int>(w.icon->width * 4)));
        gtk_window_set_icon(window, pixbuf.get());
    }
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view));
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkShell::on_destroy), this);

    webkit_web_view_load_uri(view, w.start_url.c_str());
    if (w.visible) {
        gtk_widget_show_all(window_);
    }
    return {};
}

void GtkShell::on_destroy(GtkWidget*, gpointer self_ptr) {
    auto& self = *static_cast<GtkShell*>(self_ptr);
    self.window_ = nullptr;
    self.web_view_ = nullptr;
    // The window is also destroyed after the loop has ended; there is nothing to stop then.
    if (gtk_main_level() > 0) {
        gtk_main_quit();
    }
}

void GtkShell::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self_ptr) {
    auto& self = *static_cast<GtkShell*>(self_ptr);
    if (event != WEBKIT_LOAD_COMMITTED) {
        return;
    }
    self.unanswered_.clear();
    if (!self.page_committed_) {
        self.page_committed_ = true;
        for (auto& script : std::exchange(self.queued_scripts_, {})) {
            webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                                nullptr, nullptr);
        }
    }
}

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // A file dropped on the window arrives as a file: navigation; the page must stay.
        if (uri != nullptr && g_str_has_prefix(uri, "file:")) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

std::string property_text(JSCValue* object, const char* name) {
    GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_string(value.get())) {
        return {};
    }
    GCharPtr text(jsc_value_to_string(value.get()));
    return text ? std::string(text.get()) : std::string{};
}

bool same_key(std::string_view a, std::string_view b) {
    // Compared in full whatever the first difference, so timing tells a page nothing.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

gboolean GtkShell::on_message(WebKitUserContentManager*, JSCValue* value,
                              WebKitScriptMessageReply* reply, gpointer self_ptr) {
    auto& self = *static_cast<GtkShell*>(self_ptr);
    if (!jsc_value_is_object(value) || !same_key(property_text(value, "key"), self.key_) ||
        self.web_view_ == nullptr) {
        self.unanswered_.emplace_back(webkit_script_message_reply_ref(reply));
        return TRUE;
    }
    PageCall call;
    call.name = property_text(value, "cmd");
    call.payload = property_text(value, "args");
    {
        GObjectPtr<JSCValue> bytes(jsc_value_object_get_property(value, "bytes"));
        call.is_bytes = bytes && jsc_value_is_boolean(bytes.get()) && jsc_value_to_boolean(bytes.get());
    }
    if (call.is_bytes) {
        // The bridge sends each byte as one UTF-16 unit; UTF-8 gives units 0x80.. as two bytes.
        std::string raw;
        for (std::size_t i = 0; i < call.payload.size(); ++i) {
            auto c = static_cast<unsigned char>(call.payload[i]);
            if ((c & 0xE0) == 0xC0 && i + 1 < call.payload.size()) {
                c = static_cast<unsigned char>(((c & 0x1F) << 6) |
                                               (static_cast<unsigned char>(call.payload[++i]) & 0x3F));
            }
            raw.push_back(static_cast<char>(c));
        }
        call.payload = std::move(raw);
    }
    call.window_label = self.options_.window.label;
    call.webview_label = self.options_.window.label;
    const char* uri = webkit_web_view_get_uri(self.web_view_);
    call.page_url = uri != nullptr ? uri : "";

    const PageReply answer = self.options_.on_call(call, self);
    const std::string text = (answer.ok ? "1" : "0") + answer.json;
    GObjectPtr<JSCValue> result(jsc_value_new_string(jsc_value_get_context(value), text.c_str()));
    webkit_script_message_reply_return_value(reply, result.get());
    return TRUE;
}

void GtkShell::on_local_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
    auto& self = *static_cast<GtkShell*>(self_ptr);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto response = self.options_.serve_local ? self.options_.serve_local(uri ? uri : "")
                                              : std::nullopt;
    if (!response) {
        GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    auto* body = new std::vector<std::uint8_t>(std::move(response->body));
    GBytesPtr bytes(g_bytes_new_with_free_func(
        body->data(), body->size(),
        [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, body));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> answer(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response->status), nullptr);
    webkit_uri_scheme_response_set_content_type(answer.get(), response->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response->headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

}  // namespace

std::expected<void, ShellError> run_gtk_shell(ShellOptions options) {
    GtkShell shell(std::move(options));
    return shell.run();
}

}  // namespace vellomark::shell
