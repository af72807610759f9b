/// @brief Turns icon.ico into the C++ source that holds the window icon's pixels.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace vellomark::icons {

/// The window icon is the first image of the icon file, which must be a 256 x 256 PNG.
inline constexpr std::uint32_t kWindowIconSide = 256;

/// A translation unit defining vellomark::window_icon() over the decoded pixels.
[[nodiscard]] std::expected<std::string, std::string> window_icon_source(
    std::span<const std::uint8_t> ico_file);

}  // namespace vellomark::icons
