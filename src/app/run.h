/// @brief The program's one start-up sequence: shell, commands, setup hook, context, event loop.
#pragma once

#include "app/context_thread.h"

namespace vellomark {

/// Returns only after the user has closed the window; every start-up failure ends the process (101).
void run(const ContextFactory& make_context);

}  // namespace vellomark
