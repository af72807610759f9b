/// @brief Which file names belong to the product: its EA files and its companion libraries.
#pragma once

#include <string_view>

namespace vellomark::mt5 {

inline constexpr std::string_view kEaStem = "Vellomark-MT5-EA";
inline constexpr std::string_view kEaExtension = ".ex5";
inline constexpr std::string_view kLibraryStem = "Vellomark-MT5-DLL";
inline constexpr std::string_view kLibraryExtension = ".dll";

/// "Vellomark-MT5-EA" ... ".ex5", byte for byte, so case matters.
[[nodiscard]] constexpr bool is_ea_file_name(std::string_view name) {
    return name.starts_with(kEaStem) && name.ends_with(kEaExtension);
}
/// "Vellomark-MT5-DLL" ... ".dll", byte for byte, so case matters.
[[nodiscard]] constexpr bool is_library_file_name(std::string_view name) {
    return name.starts_with(kLibraryStem) && name.ends_with(kLibraryExtension);
}

}  // namespace vellomark::mt5
