/// @brief The decoder for each compression method the reader supports.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "zip/decoders/compressed_input.h"
#include "zip/decoders/decoder.h"
#include "zip/decoders/decoder_states.h"

namespace vellomark::zip {

// Each decoder but the stored one borrows its library's state from `states` (see
// decoder_states.h) and gives it back when it is destroyed.
[[nodiscard]] std::unique_ptr<Decoder> make_stored_decoder(CompressedInput input);
[[nodiscard]] std::unique_ptr<Decoder> make_inflate_decoder(
    CompressedInput input, const std::shared_ptr<DecoderStates>& states);
[[nodiscard]] std::unique_ptr<Decoder> make_deflate64_decoder(
    CompressedInput input, const std::shared_ptr<DecoderStates>& states);
[[nodiscard]] std::unique_ptr<Decoder> make_bzip2_decoder(
    CompressedInput input, const std::shared_ptr<DecoderStates>& states);
/// ZIP's LZMA: a small header with the properties, then raw LZMA1, with or without an end
/// marker; `uncompressed_size` bounds the output.
[[nodiscard]] std::unique_ptr<Decoder> make_lzma_decoder(
    CompressedInput input, const std::shared_ptr<DecoderStates>& states,
    std::uint64_t uncompressed_size);
[[nodiscard]] std::unique_ptr<Decoder> make_zstd_decoder(
    CompressedInput input, const std::shared_ptr<DecoderStates>& states);
[[nodiscard]] std::unique_ptr<Decoder> make_xz_decoder(
    CompressedInput input, const std::shared_ptr<DecoderStates>& states);

/// The decoder for a method number; "unsupported Zip archive: Compression method not
/// supported" for any other.
[[nodiscard]] std::expected<std::unique_ptr<Decoder>, std::string> make_decoder(
    std::uint16_t method, CompressedInput input, const std::shared_ptr<DecoderStates>& states,
    std::uint64_t uncompressed_size);

}  // namespace vellomark::zip
