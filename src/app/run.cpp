#include "app/run.h"

#include <string>
#include <utility>
#include <vector>

#include "app/call_router.h"
#include "app/fatal.h"
#include "app/page_source.h"
#include "app/setup_main_window.h"
#include "commands/native_commands.h"
#include "net/builtin_roots.h"
#include "shell/gtk/bridge_script.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/local_origin.h"

namespace vellomark {
namespace {

shell::WindowOptions window_options(const AppContext& context) {
    const WindowSettings& main = context.settings.windows.front();
    return shell::WindowOptions{
        .label = main.label,
        .title = main.title,
        .width = main.width,
        .height = main.height,
        .center = main.center,
        .resizable = main.resizable,
        .maximizable = main.maximizable,
        .decorations = main.decorations,
        .visible = main.visible,
        .focus = main.focus,
#ifdef NDEBUG
        .developer_tools = false,
#else
        .developer_tools = true,
#endif
        .start_url = start_url(main.url),
        .icon = context.window_icon,
    };
}

}  // namespace

void run(const ContextFactory& make_context) {
    // What the shell is given besides the context: the URL-opening service with link-click
    // interception (its page script), the command handler and the setup hook.
    const std::string link_interception(shell::link_click_script());

    AppContext context = build_context_on_thread(make_context);

    const CommandEnv env{
        .roaming_folder = std::nullopt,
        .temp_folder = std::nullopt,
        .portal_url = std::string(portal_url()),
        .trusted_roots_pem = std::string(net::builtin_roots_pem()),
    };
    auto caller_check = shell::CallerCheck::create({.window_label_glob = "main",
                                                    .remote_manager_url = remote_manager_url()});
    if (!caller_check) {
        fatal("error while running the application: " + caller_check.error());
    }
    const CallRouter router(context, env, native_commands(), std::move(*caller_check));

    shell::ShellOptions options{
        .window = window_options(context),
        .local_scheme = std::string(shell::kLocalScheme),
        .serve_local = [&context](std::string_view url) { return serve_local_page(*context.assets, url); },
        .document_start_scripts = {},
        .on_call = [&router](const shell::PageCall& call, shell::ShellApp& app) {
            return router.route(call, app);
        },
        .setup = [](shell::ShellApp& app) { return setup_main_window(app); },
    };
    for (const auto script : context.page_api_scripts) {
        options.document_start_scripts.emplace_back(script);
    }
    options.document_start_scripts.push_back(link_interception);

    auto outcome = shell::run_gtk_shell(std::move(options));
    if (!outcome) {
        switch (outcome.error().stage) {
            case shell::ShellError::Stage::start:
                fatal("error while running the application: " + outcome.error().text);
            case shell::ShellError::Stage::window:
                fatal("Failed to setup app: " + outcome.error().text);
            case shell::ShellError::Stage::setup:
                fatal(outcome.error().text);
        }
    }
}

}  // namespace vellomark
