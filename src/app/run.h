/// @brief The program's one start-up sequence: shell, commands, setup hook, context, event loop.
#pragma once

#include <string>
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

/// Returns only after the user has closed the window; every start-up failure ends the process
/// (101).
void run(const ContextFactory& make_context, const RunSettings& settings);

}  // namespace vellomark
