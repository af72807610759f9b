/// @brief One MetaTrader 5 terminal as the scan reports it to the page.
#pragma once

#include <optional>
#include <string>

namespace vellomark::mt5 {

/// Fields in the order of their JSON keys.
struct TerminalInfo {
    std::string id;             ///< the data folder's own name
    std::string name;           ///< display name from origin.txt, or the fallback
    std::string path;           ///< the data folder's full path, passed back by the page unchanged
    bool is_installed = false;  ///< exactly when a version is present
    std::optional<std::string> installed_version;  ///< may be the empty text
};

}  // namespace vellomark::mt5
