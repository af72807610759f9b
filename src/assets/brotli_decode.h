/// @brief One-shot Brotli decoding of a complete stream into a new buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vellomark::assets {

/// Decodes one complete stream; the buffer's first capacity is the stream's own size and it grows
/// as needed. Nothing when the stream is damaged, cut short or followed by stray bytes.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> brotli_decode(
    std::span<const std::uint8_t> stream);

}  // namespace vellomark::assets
