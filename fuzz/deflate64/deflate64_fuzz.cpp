// The deflate64 decoder on any bytes: it fails only with "invalid deflate64", gives the same bytes
// and the same end whatever the size of the pieces asked for, and stays ended once ended.
#include <algorithm>
#include <optional>
#include <vector>

#include "support/checks.h"
#include "zip/decoders/decoders.h"

namespace vellomark::fuzz {
namespace {

// Length code 285 repeats up to 65,538 bytes for a few bits: a short input may stand for far more
// output than the search needs to see. Four windows of output cover every boundary of the
// decoder's 64 KiB history and its 64 KiB look-ahead; decoding more only made each run slower.
constexpr std::size_t kReadCap = std::size_t{4} << 16;
// The runs in small pieces cost a call per piece: they compare the first window and a half, which
// crosses the look-ahead's first refill, and leave the rest to the run in 8 KiB pieces.
constexpr std::size_t kCutCap = std::size_t{3} << 15;

struct Outcome {
    std::string content;
    std::optional<std::string> error;
    bool capped = false;
};

Outcome decode(std::string_view input, std::size_t piece, std::size_t cap) {
    auto source = std::make_shared<zip::MemorySource>(std::string(input));
    // One pool for every run, as one archive lends its buffers to entry after entry: a fresh
    // 64 KiB buffer each time cost more, under the sanitizers, than most decodes.
    static const auto pool = std::make_shared<zip::BufferPool>();
    static const auto states = std::make_shared<zip::DecoderStates>();
    auto decoder =
        zip::make_deflate64_decoder(zip::CompressedInput(source, 0, input.size(), pool), states);
    Outcome outcome;
    std::vector<std::byte> buffer(piece);
    while (true) {
        auto n = decoder->read(buffer);
        if (!n) {
            outcome.error = n.error();
            return outcome;
        }
        if (*n == 0) {
            check(decoder->read(buffer) == std::size_t{0}, "an ended stream gave more");
            return outcome;
        }
        check(*n <= piece, "the decoder filled more than it was asked for");
        outcome.content.append(reinterpret_cast<const char*>(buffer.data()), *n);
        if (outcome.content.size() >= cap) {
            outcome.capped = true;
            outcome.content.resize(cap);
            return outcome;
        }
    }
}

}  // namespace
}  // namespace vellomark::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vellomark::fuzz;
    const std::string input = text_of(data, size);
    const Outcome whole = decode(input, 8192, kReadCap);
    if (whole.error) check_equal(*whole.error, "invalid deflate64", "decoder's failure text");

    // Odd piece sizes cross every boundary of the window copy and of stored blocks. A read that
    // fails drops what it had put into its own piece, so before a failure one run may have handed
    // out more than the other; what both handed out agrees.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3} + size % 250}) {
        if (whole.content.size() > 65536 && piece == 1) continue;  // slow, and seen by the other
        const Outcome cut = decode(input, piece, kCutCap);
        const std::size_t n = std::min(cut.content.size(), whole.content.size());
        check(cut.content.substr(0, n) == whole.content.substr(0, n),
              "content depends on the piece size " + std::to_string(piece));
        if (whole.capped || cut.capped) continue;
        check(cut.error == whole.error, "the end depends on the piece size");
        if (!whole.error) check(cut.content.size() == whole.content.size(), "length differs");
    }
    return 0;
}
