#include "zip/decoders/decoders.h"

namespace vellomark::zip {

namespace {

class StoredDecoder final : public Decoder {
  public:
    explicit StoredDecoder(CompressedInput input) : input_(std::move(input)) {}
    [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<std::byte> out) override {
        return input_.read(out);
    }

  private:
    CompressedInput input_;
};

}  // namespace

std::unique_ptr<Decoder> make_stored_decoder(CompressedInput input) {
    return std::make_unique<StoredDecoder>(std::move(input));
}

}  // namespace vellomark::zip
