#include <cstdint>

#include "zip/decoders/decoders.h"
#include "zip/decoders/liblzma_decoder.h"

namespace vellomark::zip {

namespace {

class XzDecoder final : public LiblzmaDecoder {
  public:
    explicit XzDecoder(CompressedInput input)
        : LiblzmaDecoder(std::move(input), "premature eof", "corrupt xz stream") {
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

std::unique_ptr<Decoder> make_xz_decoder(CompressedInput input) {
    return std::make_unique<XzDecoder>(std::move(input));
}

}  // namespace vellomark::zip
