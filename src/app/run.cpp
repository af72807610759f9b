/*
 * Runs the whole start-up: the context is built on its own thread, then a caller check and a call
 * router are made, then the shell options are assembled (window, local asset serving, bridge
 * origins, page scripts, call routing, setup hook) and the GTK shell runs. The shell callbacks
 * capture the context, the router and the settings by reference, so these must stay alive on run's
 * stack until run_gtk_shell returns. Each failure ends the process through fatal, the message
 * prefix chosen by where it failed.
 */
#include "app/run.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/call_router.h"
#include "app/fatal.h"
#include "app/page_source.h"
#include "app/setup_main_window.h"
#include "commands/native_commands.h"
#include "net/builtin_roots.h"
#include "shell/bridge_script.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/local_origin.h"
#include "shell/page_origin.h"

namespace vellomark {
namespace {

shell::WindowOptions window_options(const AppContext& context) {
    // Only the first window setting is used, so the settings must hold at least one window.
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
        .minimizable = main.minimizable,
        .closable = main.closable,
        .visible = main.visible,
        .focus = main.focus,
        .drag_drop = main.drag_drop_enabled,
        .zoom_hotkeys = main.zoom_hotkeys_enabled,
        .incognito = main.incognito,
        .data_directory = {},
        .data_name = context.settings.identifier,
    // The settings leave developer tools unset: offered in debug builds only.
#ifdef NDEBUG
        .developer_tools = false,
#else
        .developer_tools = true,
#endif
        .background = kPageBackground,
        .start_url = start_url(main.url),
        .icon = context.window_icon,
    };
}

// The documents that get the keyed bridge: the local page's and the remote manager's.
std::vector<std::string> bridge_origins(std::string_view remote_manager_url) {
    std::vector<std::string> origins;
    // start_url("") gives the root of the local origin or of the dev server; a URL from which
    // page_origin derives nothing is left out, so the list can hold fewer than two origins.
    for (const auto& url : {start_url(""), std::string(remote_manager_url)}) {
        if (auto origin = shell::page_origin(url)) origins.push_back(std::move(*origin));
    }
    return origins;
}

}  // namespace

RunSettings build_run_settings() {
    return RunSettings{
        .remote_manager_url = std::string(remote_manager_url()),
        .env =
            CommandEnv{
                .roaming_folder = std::nullopt,
                .temp_folder = std::nullopt,
                .portal_url = std::string(portal_url()),
                .trusted_roots_pem = std::string(net::builtin_roots_pem()),
            },
        .extra_page_scripts = {},
    };
}

void run(const RunContextFactory& make_context, const RunSettings& settings) {
    // What the shell is given besides the context: the URL-opening service with link-click
    // interception (its page script), the command handler and the setup hook.
    const std::string link_interception(shell::link_click_script());

    // The factory gets the same remote manager URL as the caller check and the setup probe, so the
    // granted table names the pages the caller check admits.
    AppContext context =
        build_context_on_thread([&] { return make_context(settings.remote_manager_url); });

    // An invalid caller configuration ends the process before any window exists.
    auto caller_check = shell::CallerCheck::create(
        {.window_label_glob = "main", .remote_manager_url = settings.remote_manager_url});
    if (!caller_check) {
        fatal("error while running the application: " + caller_check.error());
    }
    // Declared before the shell runs and const, since on_call reaches it by reference for every
    // page call.
    const CallRouter router(context, settings.env, native_commands(), std::move(*caller_check));

    shell::ShellOptions options{
        .window = window_options(context),
        .local_scheme = std::string(shell::kLocalScheme),
        .serve_local =
            [&context](std::string_view url) { return serve_local_page(*context.assets, url); },
        .bridge_origins = bridge_origins(settings.remote_manager_url),
        .document_start_scripts = {},
        .on_call = [&router](const shell::PageCall& call,
                             shell::ShellApp& app) { return router.route(call, app); },
        .setup =
            [&settings](shell::ShellApp& app) {
                return setup_main_window(app, settings.remote_manager_url,
                                         settings.env.trusted_roots_pem);
            },
    };
    // Scripts run in this order at document start: the context's page API scripts, then link
    // interception, then any extra scripts.
    for (const auto script : context.page_api_scripts) {
        options.document_start_scripts.emplace_back(script);
    }
    options.document_start_scripts.push_back(link_interception);
    for (const auto& script : settings.extra_page_scripts) {
        options.document_start_scripts.push_back(script);
    }

    auto outcome = shell::run_gtk_shell(std::move(options));
    if (!outcome) {
        // Start and window failures get a prefix; a setup failure is reported with its own text
        // only.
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
