/// @brief The JSON form of terminal records, as the page reads them.
#pragma once

#include <span>
#include <string>

#include "mt5/terminal_info.h"

namespace vellomark::mt5 {

/// Appends one record as a compact object with the keys "id", "name", "path",
/// "is_installed", "installed_version" in this order (the version null when absent).
void serialize_terminal_info(const TerminalInfo& terminal, std::string& out);

/// The records as a compact JSON array in their order; "[]" for none.
[[nodiscard]] std::string terminal_list_json(std::span<const TerminalInfo> terminals);

}  // namespace vellomark::mt5
