/// @brief Leading a path shown to the user back to the folder it was shown for.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vellomark::platform {

/// Why a shown path leads to no one folder.
struct UnresolvedPath {
    bool ambiguous = false;  ///< several entries show as the name; otherwise none does
    std::string text;        ///< the error text, for the user
};

/// The native path that `display_text` made `shown` from. A name that had no UTF-8 form shows
/// U+FFFD in place of what it could not show, and written back as UTF-8 it would name another
/// folder (or make one). So each component that holds U+FFFD stands for the one entry of its
/// folder whose shown name it is (one that bears it literally included): none or several fail.
/// Components without U+FFFD are kept as written, and need not exist.
[[nodiscard]] std::expected<std::string, UnresolvedPath> resolve_display_path(
    std::string_view shown);

}  // namespace vellomark::platform
