/// @brief CRC-32 as ZIP records it (the zlib polynomial), computed piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vellomark::zip {

/// Continues `crc` over `data`; start with 0.
[[nodiscard]] std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::byte> data);

}  // namespace vellomark::zip
