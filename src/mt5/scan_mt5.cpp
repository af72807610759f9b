/*
 * Lists the data folders under the roaming folder's "MetaQuotes" then "Terminal" and builds one
 * TerminalInfo for each folder that holds "MQL5". Each record takes its display name from
 * read_origin_name and its version from find_installed_version, and every check inside a folder
 * uses the native path. A roaming folder set in the environment takes the place of the system's.
 * The scan fails only when there is no roaming folder or the terminals folder cannot be listed.
 */
#include "mt5/scan_mt5.h"

#include "mt5/installed_version.h"
#include "mt5/origin_name.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace vellomark::mt5 {

std::expected<std::vector<TerminalInfo>, std::string> scan_mt5(const CommandEnv& env) {
    const auto roaming =
        env.roaming_folder ? env.roaming_folder : platform::roaming_app_data_folder();
    if (!roaming) return std::unexpected("Could not find AppData directory");

    const std::string terminals =
        platform::join(platform::join(*roaming, "MetaQuotes"), "Terminal");
    std::vector<TerminalInfo> found;
    // A missing terminals folder is no error: it means no terminal exists, so the answer is the
    // empty list.
    if (!platform::exists(terminals)) return found;
    auto listing = platform::list_folder(terminals);
    if (!listing) {
        return std::unexpected("Failed to read terminals directory: " + listing.error());
    }

    platform::DirEntry entry;
    while ((*listing)->next(entry)) {
        if (!entry.is_folder) continue;
        if (entry.name == "." || entry.name == "..") continue;
        // The system's own name for every look inside; UTF-8 only for the record.
        if (!platform::exists(platform::join(entry.native_path, "MQL5"))) continue;
        TerminalInfo terminal{.id = entry.name,
                              .name = read_origin_name(entry.native_path, entry.name),
                              .path = entry.path,
                              .is_installed = false,
                              .installed_version = find_installed_version(entry.native_path)};
        // The flag is derived from the optional so the two cannot disagree; an empty version text
        // still counts as installed.
        terminal.is_installed = terminal.installed_version.has_value();
        found.push_back(std::move(terminal));
    }
    return found;
}

}  // namespace vellomark::mt5
