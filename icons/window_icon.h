/// @brief The window icon: 256 x 256 RGBA pixels decoded from icons/icon.ico when the program is
/// built.
#pragma once

#include <cstdint>
#include <span>

namespace vellomark {

/// Pixels owned by someone else: width * height * 4 bytes, red, green, blue, alpha (not
/// premultiplied), rows from top to bottom.
struct RgbaImageView {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> pixels;
};

/// The first image of icons/icon.ico as constant data in the program image; nothing is copied.
[[nodiscard]] RgbaImageView window_icon() noexcept;

}  // namespace vellomark
