/// @brief Decodes our own PNG files: 8-bit RGBA, not interlaced, any of the five row filters.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace vellomark::icons {

struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  ///< RGBA, not premultiplied, rows from top to bottom
};

/// Checks the signature, every chunk's CRC and the image header, then inflates and unfilters
/// the image data. Other colour types, bit depths and interlacing are refused with a message.
[[nodiscard]] std::expected<DecodedImage, std::string> decode_png(
    std::span<const std::uint8_t> file);

}  // namespace vellomark::icons
