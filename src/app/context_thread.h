/// @brief Building the application context on a thread of its own with an 8 MiB stack.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "app_context/app_context.h"

namespace vellomark {

using ContextFactory = std::function<std::expected<AppContext, std::string>()>;

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

/// Runs `make` on the context thread and waits for it. Any failure ends the process with code 101.
[[nodiscard]] AppContext build_context_on_thread(const ContextFactory& make);

}  // namespace vellomark
