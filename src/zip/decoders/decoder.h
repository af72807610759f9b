/// @brief One entry's content, decompressed, pulled piece by piece.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>

namespace vellomark::zip {

class Decoder {
  public:
    virtual ~Decoder() = default;
    /// Fills up to `out.size()` bytes (never called with an empty span); 0 means the
    /// compressed stream has ended. The error is the text the user reads.
    [[nodiscard]] virtual std::expected<std::size_t, std::string> read(
        std::span<std::byte> out) = 0;
};

}  // namespace vellomark::zip
