/// @brief The uninstall_ea command: deletes the product's EA and library files from a terminal.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "common/command_env.h"

namespace vellomark::mt5 {

/// Deletes, in listing order, every product file directly in "MQL5" then "Experts" of
/// `terminal_path`, stopping at the first failure; answers "Deleted {} file(s)".
[[nodiscard]] std::expected<std::string, std::string> uninstall_ea(const CommandEnv& env,
                                                                   std::string_view terminal_path);

}  // namespace vellomark::mt5
