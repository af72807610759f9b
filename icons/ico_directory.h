/// @brief Reads the directory of a Windows .ico file and hands out each image's bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace vellomark::icons {

struct IcoEntry {
    std::uint32_t width = 0;   ///< 1..256 (the file's byte 0 stands for 256)
    std::uint32_t height = 0;  ///< 1..256
    std::uint16_t planes = 0;
    std::uint16_t bit_count = 0;
    std::span<const std::uint8_t> bytes;  ///< the stored image, inside the file's buffer
    bool is_png = false;                  ///< PNG data; otherwise a DIB (BITMAPINFOHEADER first)
};

/// The entries in directory order; fails when the header is not an icon's or an image lies
/// outside the file.
[[nodiscard]] std::expected<std::vector<IcoEntry>, std::string> read_ico_directory(
    std::span<const std::uint8_t> file);

}  // namespace vellomark::icons
