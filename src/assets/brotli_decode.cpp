/*
 * Decodes one complete Brotli stream in a single call by running the library's streaming decoder
 * in a loop over a vector that grows whenever the decoder asks for more room. A unique_ptr with a
 * custom deleter owns the decoder instance and destroys it on every return path. Any outcome other
 * than a clean end of stream with no input left over yields nothing.
 */
#include "assets/brotli_decode.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace vellomark::assets {
namespace {

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const noexcept {
        BrotliDecoderDestroyInstance(state);
    }
};
using DecoderPtr = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

// This is the smallest growth step, so a tiny stream still gains room: an empty input reserves 0
// bytes, and the first growth is max(0, 4096) = 4096.
constexpr std::size_t kMinGrowth = 4096;

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream) {
    DecoderPtr decoder{BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)};
    if (!decoder) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    out.reserve(stream.size());
    // The buffer is sized to its full capacity, which reserve may have made larger than asked, so
    // the decoder can write into all of it.
    out.resize(out.capacity());

    const std::uint8_t* next_in = stream.data();
    std::size_t available_in = stream.size();
    std::size_t written = 0;
    while (true) {
        std::uint8_t* next_out = out.data() + written;
        std::size_t available_out = out.size() - written;
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // The decoder reports how much room is left, so the bytes written are recomputed from
        // that. For example, a 4096-byte buffer with 96 left means 4000 written.
        written = out.size() - available_out;
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // A stored entry is exactly one stream: anything after it means damage.
                if (available_in != 0) {
                    return std::nullopt;
                }
                out.resize(written);
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                // Growth at least doubles the buffer, from 4096 to 8192 and then to 16384. resize
                // keeps the bytes already written.
                out.resize(out.size() + std::max(out.size(), kMinGrowth));
                break;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the whole stream was given: cut short
            case BROTLI_DECODER_RESULT_ERROR:
                return std::nullopt;
        }
    }
}

}  // namespace vellomark::assets
