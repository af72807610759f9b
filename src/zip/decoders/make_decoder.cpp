/*
 * Chooses a decoder from the entry's ZIP compression method. Only the LZMA decoder is given the
 * uncompressed size, and an unknown method yields an unsupported-archive error instead of a
 * decoder.
 */
#include "zip/archive_error.h"
#include "zip/decoders/decoders.h"

namespace vellomark::zip {

std::expected<std::unique_ptr<Decoder>, std::string> make_decoder(
    std::uint16_t method, CompressedInput input, const std::shared_ptr<DecoderStates>& states,
    std::uint64_t uncompressed_size) {
    // These are the ZIP method numbers: 0 stored, 8 deflate, 9 deflate64, 12 bzip2, 14 LZMA, 93
    // zstd, 95 xz.
    switch (method) {
        case 0:
            return make_stored_decoder(std::move(input));
        case 8:
            return make_inflate_decoder(std::move(input), states);
        case 9:
            return make_deflate64_decoder(std::move(input), states);
        case 12:
            return make_bzip2_decoder(std::move(input), states);
        case 14:
            return make_lzma_decoder(std::move(input), states, uncompressed_size);
        case 93:
            return make_zstd_decoder(std::move(input), states);
        case 95:
            return make_xz_decoder(std::move(input), states);
        default:
            return std::unexpected(unsupported_archive("Compression method not supported"));
    }
}

}  // namespace vellomark::zip
