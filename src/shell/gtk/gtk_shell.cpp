#include "shell/gtk/gtk_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/bridge_script.h"
#include "shell/command_thread.h"
#include "shell/bridge_script.h"
#include "shell/glib_ptr.h"
#include "shell/gtk/local_scheme.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/page_message.h"
#include "shell/gtk/web_view.h"
#include "shell/page_origin.h"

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

// A command's answer on its way from the command thread to the main thread; nothing when the
// command was dropped unstarted because the window is closing.
struct FinishedCommand {
    std::uint64_t id;
    std::optional<PageReply> answer;
};

// A call whose command runs: its promise, and the script context its answer is made in.
struct WaitingCall {
    ScriptReplyPtr reply;
    GObjectPtr<JSCContext> context;
};

// A call that came while start-up waited for the setup's work.
struct HeldCall {
    GObjectPtr<JSCValue> value;
    ScriptReplyPtr reply;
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
            const GErrorPtr error(raw);
            return std::unexpected(error_text(error, "failed to open " + address));
        }
        return {};
    }

    const ShellOptions& options() const { return options_; }
    GtkWidget* window() const { return window_; }
    WebKitWebView* web_view() const { return web_view_; }

    void evaluate(std::string script) {
        if (committed_uri_.empty()) {
            // Before the first page commits, a script would run in the blank document and be lost.
            queued_scripts_.push_back(std::move(script));
            return;
        }
        webkit_web_view_evaluate_javascript(web_view_, script.c_str(), -1, nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    }

    std::expected<void, std::string> continue_setup_off_thread(
        std::chrono::milliseconds limit, std::function<SetupStep()> work) override;

  private:
    static gboolean on_first_event(gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer);
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self);
    static void on_local_request(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_commands_finished(gpointer self);
    static gboolean on_setup_step(gpointer self);
    static gboolean on_setup_limit(gpointer self);

    std::expected<void, std::string> create_window();
    void start_command(CommandJob job, WebKitScriptMessageReply* reply, JSCContext* context);
    void close_when_idle();
    void end_setup_wait(SetupStep step);
    void fail(ShellError::Stage stage, std::string text) {
        if (!error_) {
            error_ = ShellError{stage, std::move(text)};
        }
        gtk_main_quit();
    }

    ShellOptions options_;
    std::string key_;
    GtkShellWindow window_handle_;
    GObjectPtr<WebKitWebContext> web_context_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* web_view_ = nullptr;
    // The document a call is judged by: the last page the web view committed.
    std::string committed_uri_;
    std::vector<std::string> queued_scripts_;
    std::optional<ShellError> error_;

    // Commands: started and answered on the main thread, run on the command thread.
    std::map<std::uint64_t, WaitingCall> waiting_;
    std::uint64_t next_command_ = 0;
    bool close_requested_ = false;
    std::mutex finished_mutex_;
    std::vector<FinishedCommand> finished_;  // guarded by finished_mutex_
    bool closing_ = false;                   // guarded by finished_mutex_
    std::optional<CommandThread> command_thread_;

    // Start-up waiting for the setup's work: page requests and calls are held meanwhile.
    bool setup_waiting_ = false;
    guint setup_limit_ = 0;
    std::vector<GObjectPtr<WebKitURISchemeRequest>> held_requests_;
    std::vector<HeldCall> held_calls_;
    std::optional<std::thread> setup_thread_;
    std::mutex setup_mutex_;
    std::optional<SetupStep> setup_step_;  // guarded by setup_mutex_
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
    command_thread_.emplace();
    g_idle_add_full(G_PRIORITY_HIGH, &GtkShell::on_first_event, this, nullptr);
    gtk_main();
    if (window_ != nullptr) {
        gtk_widget_destroy(window_);
        window_ = nullptr;
    }
    // A command that runs still ends; those not started are dropped, and no answer is left to
    // arrive after the shell has gone.
    {
        const std::lock_guard lock(finished_mutex_);
        closing_ = true;
    }
    command_thread_.reset();
    // Work left to the setup thread ends on its own (the hook bounds it); its step is dropped.
    if (setup_thread_) setup_thread_->join();
    while (g_source_remove_by_user_data(this)) {
    }
    held_requests_.clear();
    held_calls_.clear();
    finished_.clear();
    waiting_.clear();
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
    web_context_.reset(create_web_context(options_, &GtkShell::on_local_request, this));
    web_view_ = create_web_view(options_, web_context_.get());
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(web_view_);
    const std::string channel(kMessageChannel);
    // Only the bridge's world sees the channel: no page script (of the top document or of any
    // frame) can post to it.
    const std::string world(kBridgeWorld);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, channel.c_str(),
                                                                           world.c_str());
    g_signal_connect(content, ("script-message-with-reply-received::" + channel).c_str(),
                     G_CALLBACK(&GtkShell::on_message), this);
    g_signal_connect(web_view_, "load-changed", G_CALLBACK(&GtkShell::on_load_changed), this);
    g_signal_connect(web_view_, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), this);

    window_ = create_main_window(options_.window, GTK_WIDGET(web_view_));
    if (window_ == nullptr) {
        return std::unexpected("the window could not be created");
    }
    // After every other handler: the page's listeners hear each close request, even one that
    // waits for a running command.
    g_signal_connect_after(window_, "delete-event", G_CALLBACK(&GtkShell::on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkShell::on_destroy), this);

    webkit_web_view_load_uri(web_view_, options_.window.start_url.c_str());
    if (options_.window.visible) {
        gtk_widget_show_all(window_);
    }
    return {};
}

// A close asked for while a command runs waits for its answer; commands not yet started are
// dropped. Nothing is cut in the middle of a file.
gboolean GtkShell::on_delete(GtkWidget*, GdkEvent*, gpointer self_ptr) {
    auto& self = *static_cast<GtkShell*>(self_ptr);
    if (self.waiting_.empty()) return FALSE;
    self.close_requested_ = true;
    {
        const std::lock_guard lock(self.finished_mutex_);
        self.closing_ = true;
    }
    return TRUE;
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
    const char* uri = webkit_web_view_get_uri(view);
    const bool first = self.committed_uri_.empty();
    self.committed_uri_ = uri != nullptr && *uri != '\0' ? uri : "about:blank";
    if (first) {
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
        // No page is ever loaded from disk, a dropped file included.
        if (uri != nullptr && g_str_has_prefix(uri, "file:")) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

gboolean GtkShell::on_message(WebKitUserContentManager*, JSCValue* value,
                              WebKitScriptMessageReply* reply, gpointer self_ptr) {
    auto& self = *static_cast<GtkShell*>(self_ptr);
    // The bridge's world asks for the key as its document starts: given only when the document
    // committed in the window is an accepted caller's (scheme, host and port).
    if (is_key_request(value)) {
        const bool give = self.web_view_ != nullptr &&
                          has_origin_of(self.committed_uri_, self.options_.bridge_origins);
        return_page_text(reply, jsc_value_get_context(value), give ? self.key_ : "");
        return TRUE;
    }
    if (self.setup_waiting_) {
        self.held_calls_.push_back({GObjectPtr<JSCValue>(JSC_VALUE(g_object_ref(value))),
                                    ScriptReplyPtr(webkit_script_message_reply_ref(reply))});
        return TRUE;
    }
    auto call = read_page_message(value, self.key_);
    // Without the key: dropped at once, unanswered; nothing of it is kept.
    if (!call || self.web_view_ == nullptr) {
        return TRUE;
    }
    call->window_label = self.options_.window.label;
    call->webview_label = self.options_.window.label;
    call->page_url = self.committed_uri_;

    auto route = self.options_.on_call(*call, self);
    if (auto* answer = std::get_if<PageReply>(&route)) {
        return_page_reply(reply, jsc_value_get_context(value), *answer);
        return TRUE;
    }
    if (auto* later = std::get_if<LaterReply>(&route)) {
        auto waiting = std::make_shared<WaitingCall>(WaitingCall{
            ScriptReplyPtr(webkit_script_message_reply_ref(reply)),
            GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))))});
        (*later)([waiting](PageReply answer) {
            // Answered once; a second answer finds the promise gone.
            if (!waiting->reply) return;
            return_page_reply(waiting->reply.get(), waiting->context.get(), answer);
            waiting->reply.reset();
        });
        return TRUE;
    }
    if (!self.close_requested_) {
        self.start_command(std::move(std::get<CommandJob>(route)), reply,
                           jsc_value_get_context(value));
    }
    return TRUE;
}

void GtkShell::start_command(CommandJob job, WebKitScriptMessageReply* reply, JSCContext* context) {
    const std::uint64_t id = next_command_++;
    waiting_.emplace(id, WaitingCall{ScriptReplyPtr(webkit_script_message_reply_ref(reply)),
                                     GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(context)))});
    command_thread_->post([this, id, job = std::move(job)] {
        bool skip = false;
        {
            const std::lock_guard lock(finished_mutex_);
            skip = closing_;
        }
        std::optional<PageReply> answer;
        if (!skip) answer = job();
        {
            const std::lock_guard lock(finished_mutex_);
            finished_.push_back({id, std::move(answer)});
        }
        g_idle_add_full(G_PRIORITY_DEFAULT, &GtkShell::on_commands_finished, this, nullptr);
    });
}

gboolean GtkShell::on_commands_finished(gpointer self_ptr) {
    auto& self = *static_cast<GtkShell*>(self_ptr);
    std::vector<FinishedCommand> finished;
    {
        const std::lock_guard lock(self.finished_mutex_);
        finished.swap(self.finished_);
    }
    for (auto& done : finished) {
        auto node = self.waiting_.extract(done.id);
        if (!node.empty() && done.answer) {
            return_page_reply(node.mapped().reply.get(), node.mapped().context.get(), *done.answer);
        }
    }
    self.close_when_idle();
    return G_SOURCE_REMOVE;
}

void GtkShell::close_when_idle() {
    if (close_requested_ && waiting_.empty() && window_ != nullptr) {
        gtk_widget_destroy(window_);
    }
}

void GtkShell::on_local_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
    auto& self = *static_cast<GtkShell*>(self_ptr);
    if (self.setup_waiting_) {
        self.held_requests_.emplace_back(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
        return;
    }
    answer_local_request(request, self.options_.serve_local);
}

std::expected<void, std::string> GtkShell::continue_setup_off_thread(
    std::chrono::milliseconds limit, std::function<SetupStep()> work) {
    if (setup_thread_) return std::unexpected(std::string("the setup already waits for work"));
    setup_waiting_ = true;
    setup_limit_ =
        g_timeout_add(static_cast<guint>(limit.count()), &GtkShell::on_setup_limit, this);
    setup_thread_.emplace([this, work = std::move(work)] {
        SetupStep step = work();
        {
            const std::lock_guard lock(setup_mutex_);
            setup_step_ = std::move(step);
        }
        g_idle_add_full(G_PRIORITY_HIGH, &GtkShell::on_setup_step, this, nullptr);
    });
    return {};
}

gboolean GtkShell::on_setup_step(gpointer self_ptr) {
    auto& self = *static_cast<GtkShell*>(self_ptr);
    SetupStep step;
    {
        const std::lock_guard lock(self.setup_mutex_);
        if (self.setup_step_) step = std::move(*self.setup_step_);
    }
    if (!self.setup_waiting_) return G_SOURCE_REMOVE;  // too late: start-up went on without it
    g_source_remove(std::exchange(self.setup_limit_, 0));
    self.end_setup_wait(std::move(step));
    return G_SOURCE_REMOVE;
}

gboolean GtkShell::on_setup_limit(gpointer self_ptr) {
    auto& self = *static_cast<GtkShell*>(self_ptr);
    self.setup_limit_ = 0;
    self.end_setup_wait({});
    return G_SOURCE_REMOVE;
}

// What came while start-up waited is taken now, in the order it came.
void GtkShell::end_setup_wait(SetupStep step) {
    setup_waiting_ = false;
    if (step) {
        if (auto done = step(*this); !done) {
            fail(ShellError::Stage::setup, done.error());
            return;
        }
    }
    for (auto& request : std::exchange(held_requests_, {})) {
        answer_local_request(request.get(), options_.serve_local);
    }
    for (auto& call : std::exchange(held_calls_, {})) {
        on_message(nullptr, call.value.get(), call.reply.get(), this);
    }
}

}  // namespace

std::expected<void, ShellError> run_gtk_shell(ShellOptions options) {
    GtkShell shell(std::move(options));
    return shell.run();
}

}  // namespace vellomark::shell
