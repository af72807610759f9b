#include <zstd.h>

#include "zip/decoders/decoders.h"

namespace vellomark::zip {

namespace {

struct FreeDStream {
    void operator()(ZSTD_DStream* stream) const noexcept { ZSTD_freeDStream(stream); }
};

class ZstdDecoder final : public Decoder {
  public:
    explicit ZstdDecoder(CompressedInput input) : input_(std::move(input)) {}

    [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<std::byte> out) override {
        if (!stream_) {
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
            const std::size_t hint = ZSTD_decompressStream(stream_.get(), &output, &in);
            input_.consume(in.pos);
            if (ZSTD_isError(hint) != 0) {
                return std::unexpected(std::string(ZSTD_getErrorName(hint)));
            }
            if (in.pos > 0 || output.pos > 0) {
                // 0: the frame is complete and flushed; a call without input later only
                // reports what the next frame would need.
                frame_open_ = hint != 0;
            }
            if (output.pos > 0) {
                return output.pos;
            }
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
    std::unique_ptr<ZSTD_DStream, FreeDStream> stream_{ZSTD_createDStream()};
    bool frame_open_ = true;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<Decoder> make_zstd_decoder(CompressedInput input) {
    return std::make_unique<ZstdDecoder>(std::move(input));
}

}  // namespace vellomark::zip
