/*
 * Decodes Zstandard entries with a ZSTD_DStream borrowed from DecoderStates and kept between
 * entries. Each read feeds pending compressed input to the context until it writes output. The
 * read also tracks whether the last frame was completed, so input that ends inside a frame is an
 * error and input that ends after a complete frame yields 0.
 */
#include <zstd.h>

#include "zip/decoders/decoders.h"

namespace vellomark::zip {

namespace {

struct FreeDStream {
    void operator()(ZSTD_DStream* stream) const noexcept { ZSTD_freeDStream(stream); }
};

/// The context keeps its window buffers from entry to entry while they are large enough.
struct ZstdState final : DecoderState {
    std::unique_ptr<ZSTD_DStream, FreeDStream> stream{ZSTD_createDStream()};
};

class ZstdDecoder final : public Decoder {
  public:
    ZstdDecoder(CompressedInput input, const std::shared_ptr<DecoderStates>& states)
        : input_(std::move(input)), state_(DecoderStates::take<ZstdState>(states)) {
        // A session-only reset drops the previous entry's frame state but keeps the context's
        // parameters and buffers.
        if (state_->stream) ZSTD_DCtx_reset(state_->stream.get(), ZSTD_reset_session_only);
    }

    [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<std::byte> out) override {
        // A null stream means ZSTD_createDStream failed, and every read then reports that.
        if (!state_->stream) {
            return std::unexpected(std::string("Allocation error"));
        }
        if (ended_) {
            return 0;
        }
        ZSTD_outBuffer output{out.data(), out.size(), 0};
        while (true) {
            if (auto filled = input_.fill(); !filled) {
                return std::unexpected(filled.error());
            }
            const auto pending = input_.pending();
            ZSTD_inBuffer in{pending.data(), pending.size(), 0};
            const std::size_t hint = ZSTD_decompressStream(state_->stream.get(), &output, &in);
            input_.consume(in.pos);
            if (ZSTD_isError(hint) != 0) {
                return std::unexpected(std::string(ZSTD_getErrorName(hint)));
            }
            if (in.pos > 0 || output.pos > 0) {
                // 0: the frame is complete and flushed; a call without input later only
                // reports what the next frame would need.
                frame_open_ = hint != 0;
            }
            // Any output, even a partial fill of out, is returned at once, and the rest is left
            // for the next call.
            if (output.pos > 0) {
                return output.pos;
            }
            // With the input used up and nothing produced, the entry ends cleanly only if the last
            // frame was finished.
            if (pending.empty()) {
                if (frame_open_) {
                    return std::unexpected(std::string("incomplete frame"));
                }
                ended_ = true;
                return 0;
            }
        }
    }

  private:
    InputBuffer input_;
    DecoderStates::Lent<ZstdState> state_;
    // Starting true makes an entry with no compressed bytes at all an incomplete frame rather than
    // an empty result.
    bool frame_open_ = true;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<Decoder> make_zstd_decoder(CompressedInput input,
                                           const std::shared_ptr<DecoderStates>& states) {
    return std::make_unique<ZstdDecoder>(std::move(input), states);
}

}  // namespace vellomark::zip
