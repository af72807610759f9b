#include "brotli_encode.h"

#include <brotli/encode.h>

namespace vellomark::embed {

std::expected<std::vector<std::uint8_t>, std::string> brotli_encode(
    std::span<const std::uint8_t> plain) {
    constexpr int kQuality = 11;
    constexpr int kWindowBits = 22;
    // The bound is 0 for inputs too large to bound; 16 bytes cover the empty input.
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
    std::size_t size = out.size();
    if (BrotliEncoderCompress(kQuality, kWindowBits, BROTLI_MODE_GENERIC, plain.size(),
                              plain.data(), &size, out.data()) == BROTLI_FALSE) {
        return std::unexpected("Brotli compression failed");
    }
    out.resize(size);
    return out;
}

}  // namespace vellomark::embed
