#include <algorithm>
#include <cstring>

#include "zip/decoders/decoders.h"

namespace vellomark::zip {

namespace {

/// Stored content, read from the package in 64 KiB pieces and handed out in the caller's:
/// read straight into the caller's 8 KiB pieces it took eight system calls for every one.
class StoredDecoder final : public Decoder {
  public:
    explicit StoredDecoder(CompressedInput input) : input_(std::move(input)) {}
    [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<std::byte> out) override {
        if (auto filled = input_.fill(); !filled) return std::unexpected(filled.error());
        const auto held = input_.pending();
        const std::size_t n = std::min(out.size(), held.size());
        std::memcpy(out.data(), held.data(), n);
        input_.consume(n);
        return n;
    }

  private:
    InputBuffer input_;
};

}  // namespace

std::unique_ptr<Decoder> make_stored_decoder(CompressedInput input) {
    return std::make_unique<StoredDecoder>(std::move(input));
}

}  // namespace vellomark::zip
