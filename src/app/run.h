/// @brief The program's one start-up sequence: shell, commands, setup hook, context, event loop.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/context_thread.h"
#include "common/command_env.h"

namespace vellomark {

/// What the program takes from its build settings, given as one value so that a test program
/// can run the same start-up against loopback servers and fixture folders.
struct RunSettings {
    /// REMOTE_MANAGER_URL: probed at start-up; its pages may call the commands.
    std::string remote_manager_url;
    /// The commands' surroundings.
    CommandEnv env;
    /// Added after the program's own page scripts; only test programs give any.
    std::vector<std::string> extra_page_scripts;
};

/// The settings of this build: REMOTE_MANAGER_URL, PORTAL_URL, the built-in roots, the system's
/// folders.
[[nodiscard]] RunSettings build_run_settings();

/// Builds the application context for a run whose remote manager is `remote_manager_url`.
using RunContextFactory =
    std::function<std::expected<AppContext, std::string>(std::string_view remote_manager_url)>;

/// Returns only after the user has closed the window; every start-up failure ends the process
/// (101). The context, the caller check and the start-up probe all take their addresses and
/// roots from `settings`.
void run(const RunContextFactory& make_context, const RunSettings& settings);

}  // namespace vellomark
