#include <algorithm>
#include <array>
#include <cstring>

#include "zip/byte_reader.h"
#include "zip/decoders/decoders.h"
#include "zip/decoders/liblzma_decoder.h"

namespace vellomark::zip {

namespace {

constexpr std::string_view kInvalid = "Invalid LZMA stream";

class LzmaDecoder final : public LiblzmaDecoder {
  public:
    LzmaDecoder(CompressedInput input, const std::shared_ptr<DecoderStates>& states,
                std::uint64_t uncompressed_size)
        : LiblzmaDecoder(std::move(input), states, kInvalid, kInvalid),
          uncompressed_size_(uncompressed_size) {}

    [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<std::byte> out) override {
        if (!started_) {
            if (auto started = start(); !started) {
                return std::unexpected(started.error());
            }
            started_ = true;
        }
        return decode(out);
    }

  private:
    /// Fills `out` from the compressed data; false when the data ends first.
    std::expected<bool, std::string> take(std::span<std::byte> out) {
        while (!out.empty()) {
            if (auto filled = input_.fill(); !filled) {
                return std::unexpected(filled.error());
            }
            const auto pending = input_.pending();
            if (pending.empty()) {
                return false;
            }
            const std::size_t n = std::min(out.size(), pending.size());
            std::memcpy(out.data(), pending.data(), n);
            input_.consume(n);
            out = out.subspan(n);
        }
        return true;
    }

    /// ZIP's LZMA header: version (2 bytes), properties size (2 bytes), then the properties
    /// (lc/lp/pb in one byte, the dictionary size in four).
    std::expected<void, std::string> start() {
        std::array<std::byte, 9> header{};
        auto got = take(header);
        if (!got) {
            return std::unexpected(got.error());
        }
        if (!*got || le16(header, 2) != 5) {
            return std::unexpected(std::string(kInvalid));
        }
        unsigned packed = std::to_integer<unsigned>(header[4]);
        if (packed >= 9 * 5 * 5) {
            return std::unexpected(std::string(kInvalid));
        }
        lzma_options_lzma options{};
        options.lc = packed % 9;
        packed /= 9;
        options.lp = packed % 5;
        options.pb = packed / 5;
        // No match reaches further back than the output, which the recorded size bounds: a
        // larger dictionary would only be allocated, and a header may ask for 4 GiB.
        const std::uint32_t declared = std::max<std::uint32_t>(le32(header, 5), LZMA_DICT_SIZE_MIN);
        const auto needed = static_cast<std::uint32_t>(std::min<std::uint64_t>(
            declared, std::max<std::uint64_t>(uncompressed_size_, LZMA_DICT_SIZE_MIN)));
        // The last entry's dictionary is kept when it is large enough and no larger than this
        // one declares: liblzma frees and allocates it again for any other size. Between the
        // two sizes no match is judged differently, since none reaches past the output.
        const std::uint32_t kept = state_->lzma_dictionary;
        options.dict_size = kept >= needed && kept <= declared ? kept : needed;
        // The size is known from the directory, so the end marker may or may not be there;
        // the size also stops a stream that would run on past it.
        options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        options.ext_size_low = static_cast<std::uint32_t>(uncompressed_size_);
        options.ext_size_high = static_cast<std::uint32_t>(uncompressed_size_ >> 32U);
        const std::array<lzma_filter, 2> filters = {
            {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}}};
        const lzma_ret status = lzma_raw_decoder(&stream_, filters.data());
        state_->lzma_dictionary = status == LZMA_OK ? options.dict_size : 0;
        if (status != LZMA_OK) {
            return std::unexpected(liblzma_error_text(status));
        }
        return {};
    }

    std::uint64_t uncompressed_size_;
    bool started_ = false;
};

}  // namespace

std::unique_ptr<Decoder> make_lzma_decoder(CompressedInput input,
                                           const std::shared_ptr<DecoderStates>& states,
                                           std::uint64_t uncompressed_size) {
    return std::make_unique<LzmaDecoder>(std::move(input), states, uncompressed_size);
}

}  // namespace vellomark::zip
