/// @brief The scan_mt5 command: the MetaTrader 5 terminals of the user, with their EA versions.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "common/command_env.h"
#include "mt5/terminal_info.h"

namespace vellomark::mt5 {

/// Every folder of "MetaQuotes" then "Terminal" in the roaming folder that holds "MQL5", in
/// listing order; a missing terminals folder gives the empty list.
[[nodiscard]] std::expected<std::vector<TerminalInfo>, std::string> scan_mt5(const CommandEnv& env);

}  // namespace vellomark::mt5
