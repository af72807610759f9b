#include "mt5/uninstall_ea.h"

#include <cstdint>

#include "mt5/product_files.h"
#include "platform/display_path.h"
#include "platform/folder.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace vellomark::mt5 {

std::expected<std::string, std::string> uninstall_ea(const CommandEnv& /*env*/,
                                                     std::string_view terminal_path) {
    // A path the scan showed with U+FFFD leads back to its own folder, or the command fails.
    const auto terminal = platform::resolve_display_path(terminal_path);
    if (!terminal && terminal.error().ambiguous) return std::unexpected(terminal.error().text);
    if (!terminal) return std::unexpected("Experts directory not found");
    const std::string experts = platform::join(platform::join(*terminal, "MQL5"), "Experts");
    if (!platform::exists(experts)) return std::unexpected("Experts directory not found");
    // An installation killed while it worked left its staging files here.
    platform::remove_staging_leftovers(experts);
    auto listing = platform::list_folder(experts);
    if (!listing) return std::unexpected("Failed to read Experts directory: " + listing.error());

    std::int32_t deleted = 0;
    platform::DirEntry entry;
    while ((*listing)->next(entry)) {
        if (!is_ea_file_name(entry.name) && !is_library_file_name(entry.name)) continue;
        // At once, while listing: a failure leaves the later files untouched.
        if (auto removed = platform::delete_file(entry.native_path); !removed) {
            return std::unexpected("Failed to delete " + entry.name + ": " + removed.error());
        }
        ++deleted;
    }
    if (deleted == 0) return std::unexpected("No Vellomark files found to uninstall");
    return "Deleted " + std::to_string(deleted) + " file(s)";
}

}  // namespace vellomark::mt5
