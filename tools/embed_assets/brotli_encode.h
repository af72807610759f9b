/// @brief Brotli compression of one embedded file, as the program stores it.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace vellomark::embed {

/// One complete stream at quality 11 with a window of 2^22 bytes.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> brotli_encode(
    std::span<const std::uint8_t> plain);

}  // namespace vellomark::embed
