/*
 * Compresses text into one complete Brotli stream for asset-table tests, at default quality,
 * window 22 and generic mode; an encoder failure throws std::runtime_error.
 */
#include "brotli_fixture.h"

#include <brotli/encode.h>

#include <stdexcept>

namespace vellomark::testing {

std::vector<std::uint8_t> brotli_compress(std::string_view plain) {
    // The encoder's worst-case bound plus slack. size goes in as the capacity and comes back as
    // the bytes written, which the vector is then cut to.
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
    std::size_t size = out.size();
    if (BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, 22, BROTLI_MODE_GENERIC, plain.size(),
                              reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                              out.data()) == BROTLI_FALSE) {
        throw std::runtime_error("brotli compression failed");
    }
    out.resize(size);
    return out;
}

}  // namespace vellomark::testing
