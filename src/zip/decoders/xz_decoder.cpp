/*
 * Decodes XZ entries with a LiblzmaDecoder that starts an XZ stream decoder when it is constructed
 * and fails every read if that start failed.
 */
#include <cstdint>

#include "zip/decoders/decoders.h"
#include "zip/decoders/liblzma_decoder.h"

namespace vellomark::zip {

namespace {

class XzDecoder final : public LiblzmaDecoder {
  public:
    XzDecoder(CompressedInput input, const std::shared_ptr<DecoderStates>& states)
        : LiblzmaDecoder(std::move(input), states, "premature eof", "corrupt xz stream") {
        // The stream now holds an XZ coder, so the next raw LZMA start must not count on keeping
        // its dictionary.
        state_->lzma_dictionary = 0;
        // UINT64_MAX sets no memory limit; flags 0 selects no extra checks.
        init_ = lzma_stream_decoder(&stream_, UINT64_MAX, 0);
    }
    [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<std::byte> out) override {
        if (init_ != LZMA_OK) {
            return std::unexpected(liblzma_error_text(init_));
        }
        return decode(out);
    }

  private:
    lzma_ret init_;
};

}  // namespace

std::unique_ptr<Decoder> make_xz_decoder(CompressedInput input,
                                         const std::shared_ptr<DecoderStates>& states) {
    return std::make_unique<XzDecoder>(std::move(input), states);
}

}  // namespace vellomark::zip
