#include "mt5/installed_version.h"

#include "mt5/product_files.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace vellomark::mt5 {

std::optional<std::string_view> ea_version_from_name(std::string_view name) {
    if (!is_ea_file_name(name)) return std::nullopt;
    // Neither the stem nor the extension holds "_v", so a found one lies between them.
    const auto marker = name.find("_v");
    if (marker == std::string_view::npos) return std::nullopt;
    const std::size_t start = marker + 2;
    const std::size_t end = name.size() - kEaExtension.size();
    if (start > end) return std::nullopt;
    return name.substr(start, end - start);
}

std::optional<std::string> find_installed_version(std::string_view path) {
    const std::string experts = platform::join(platform::join(path, "MQL5"), "Experts");
    if (!platform::exists(experts)) return std::nullopt;
    auto listing = platform::list_folder(experts);
    if (!listing) return std::nullopt;
    std::optional<std::string> greatest;
    platform::DirEntry entry;
    while ((*listing)->next(entry)) {
        const auto version = ea_version_from_name(entry.name);
        // Byte order on purpose: std::string compares as unsigned bytes, shorter prefix first.
        if (version && (!greatest || *version > std::string_view(*greatest))) {
            greatest = std::string(*version);
        }
    }
    return greatest;
}

}  // namespace vellomark::mt5
