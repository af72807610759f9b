/// @brief Whether a listed entry is a real folder, from the attributes and tag the listing gave.
#pragma once

#include <cstdint>

namespace vellomark::platform::windows {

inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;
inline constexpr std::uint32_t kTagNameSurrogate = 0x20000000;

/// The directory bit, unless the entry is a reparse point whose tag is a name surrogate
/// (symbolic links and junctions); folders with other reparse points stay folders.
[[nodiscard]] constexpr bool is_folder_entry(std::uint32_t attributes, std::uint32_t reparse_tag) {
    if ((attributes & kAttributeDirectory) == 0) return false;
    return (attributes & kAttributeReparsePoint) == 0 || (reparse_tag & kTagNameSurrogate) == 0;
}

}  // namespace vellomark::platform::windows
