/// @brief Builds PNG files byte by byte for decoder tests, well-formed or deliberately not.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vellomark::icons::test {

using Bytes = std::vector<std::uint8_t>;

/// Length, type, data and CRC.
[[nodiscard]] Bytes png_chunk(std::string_view type, std::span<const std::uint8_t> data);

/// IHDR chunk data (13 bytes).
[[nodiscard]] Bytes ihdr_data(std::uint32_t width, std::uint32_t height, std::uint8_t depth = 8,
                              std::uint8_t colour = 6, std::uint8_t interlace = 0);

/// Scanlines of RGBA pixels, row y filtered with filters[y % filters.size()].
[[nodiscard]] Bytes filtered_rows(std::uint32_t width, std::span<const std::uint8_t> pixels,
                                  std::span<const std::uint8_t> filters);

[[nodiscard]] Bytes zlib_compress(std::span<const std::uint8_t> raw);

/// The signature followed by the given chunks.
[[nodiscard]] Bytes png_file(std::initializer_list<Bytes> chunks);

/// A whole well-formed file: IHDR, one IDAT, IEND.
[[nodiscard]] Bytes simple_png(std::uint32_t width, std::uint32_t height,
                               std::span<const std::uint8_t> pixels, std::uint8_t filter = 0);

/// Deterministic pseudo-random RGBA pixels with values below `levels`; few levels make the
/// neighbour ties that Paeth's tie-breaking rules decide.
[[nodiscard]] Bytes noise_pixels(std::uint32_t width, std::uint32_t height, std::uint32_t seed,
                                 std::uint32_t levels = 256);

}  // namespace vellomark::icons::test
