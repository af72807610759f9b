/// @brief A picture as RGBA pixels that someone else owns: the window icon, handed to the shell.
#pragma once

#include <cstdint>
#include <span>

namespace vellomark {

/// width * height * 4 bytes: red, green, blue, alpha (not premultiplied), rows from top to bottom.
struct RgbaImageView {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> pixels;
};

}  // namespace vellomark
