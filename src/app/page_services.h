/// @brief The shell's own page services that this program answers natively, once a call is granted.
#pragma once

#include <string_view>

#include "config/app_context.h"
#include "shell/gtk/shell_api.h"

namespace vellomark {

/// Runs one granted page-service call ("app.name", "window.title", "opener.open_url", ...).
[[nodiscard]] shell::PageReply run_page_service(const AppContext& context, const shell::PageCall& call,
                                                shell::ShellApp& app);

}  // namespace vellomark
