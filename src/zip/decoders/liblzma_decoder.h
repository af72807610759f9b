/// @brief What the LZMA and XZ decoders share: a liblzma stream driven piece by piece.
#pragma once

#include <lzma.h>

#include <string>
#include <string_view>

#include "zip/decoders/compressed_input.h"
#include "zip/decoders/decoder.h"
#include "zip/decoders/decoder_states.h"

namespace vellomark::zip {

/// liblzma's verdict as text.
[[nodiscard]] std::string liblzma_error_text(lzma_ret status);

/// One liblzma stream for both methods: started again for each entry, it keeps its coder and,
/// when the size asked is the same, its dictionary; a switch from one method to the other frees
/// the old coder first.
struct LiblzmaState final : DecoderState {
    LiblzmaState() = default;
    ~LiblzmaState() override { lzma_end(&stream); }
    LiblzmaState(const LiblzmaState&) = delete;
    LiblzmaState& operator=(const LiblzmaState&) = delete;

    lzma_stream stream = LZMA_STREAM_INIT;
    /// The dictionary size of the last raw LZMA start; 0 when the stream was last used otherwise.
    std::uint32_t lzma_dictionary = 0;
};

class LiblzmaDecoder : public Decoder {
  protected:
    /// `truncated` is the text when the data ends inside the stream, `stuck` when liblzma
    /// can make no progress otherwise.
    LiblzmaDecoder(CompressedInput input, const std::shared_ptr<DecoderStates>& states,
                   std::string_view truncated, std::string_view stuck)
        : input_(std::move(input)),
          state_(DecoderStates::take<LiblzmaState>(states)),
          stream_(state_->stream),
          truncated_(truncated),
          stuck_(stuck) {}
    /// Runs the initialised stream into `out`.
    [[nodiscard]] std::expected<std::size_t, std::string> decode(std::span<std::byte> out);

    InputBuffer input_;
    DecoderStates::Lent<LiblzmaState> state_;
    lzma_stream& stream_;

  private:
    std::string_view truncated_;
    std::string_view stuck_;
    bool ended_ = false;
};

}  // namespace vellomark::zip
