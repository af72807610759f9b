/*
 * Turns a path shown to the user back into the native path it was shown for. Each component that
 * holds U+FFFD is found by listing its parent folder, and that parent is the native path built so
 * far.
 */
#include "platform/display_path.h"

#include <optional>

#include "platform/fs.h"

namespace vellomark::platform {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

bool is_separator(char c) {
#if defined(_WIN32)
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

/// The native name of the one entry of `folder` that shows as `shown`.
std::expected<std::string, UnresolvedPath> native_name_in(const std::string& folder,
                                                          std::string_view shown,
                                                          std::string_view whole) {
    std::optional<std::string> found;
    // An empty prefix means the first component is relative, so "." is listed. A listing that does
    // not open counts the same as no match.
    if (auto listing = list_folder(folder.empty() ? "." : folder)) {
        DirEntry entry;
        while ((*listing)->next(entry)) {
            if (entry.name != shown) continue;
            // A second entry showing the same name makes the path ambiguous, and the search stops
            // there.
            if (found) {
                return std::unexpected(UnresolvedPath{
                    .ambiguous = true,
                    .text = "Several folders in " + display_text(folder) + " show as " +
                            std::string(shown) + "; the path cannot tell which one is meant"});
            }
            found = entry.native_name;
        }
    }
    if (!found) {
        return std::unexpected(
            UnresolvedPath{.ambiguous = false, .text = "Folder not found: " + std::string(whole)});
    }
    return std::move(*found);
}

}  // namespace

std::expected<std::string, UnresolvedPath> resolve_display_path(std::string_view shown) {
    // A path without U+FFFD is returned unchanged, and nothing on disk is read.
    if (shown.find(kReplacement) == std::string_view::npos) return std::string(shown);
    std::string native;
    std::size_t at = 0;
    while (at < shown.size()) {
        // Separators are copied one at a time, so a leading root and repeated separators stay as
        // written.
        if (is_separator(shown[at])) {
            native.push_back(shown[at++]);
            continue;
        }
        std::size_t end = at;
        while (end < shown.size() && !is_separator(shown[end])) ++end;
        const std::string_view part = shown.substr(at, end - at);
        if (part.find(kReplacement) == std::string_view::npos) {
            native.append(part);
        } else {
            auto name = native_name_in(native, part, shown);
            if (!name) return std::unexpected(std::move(name.error()));
            native.append(*name);
        }
        at = end;
    }
    return native;
}

}  // namespace vellomark::platform
