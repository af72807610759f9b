/// @brief The table of the four native commands that the dispatcher serves.
#pragma once

#include <span>

#include "commands/dispatch.h"

namespace vellomark {

/// The commands in the order the page knows them.
[[nodiscard]] std::span<const CommandSpec> native_commands();

}  // namespace vellomark
