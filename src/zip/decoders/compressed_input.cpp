/*
 * Reads an entry's compressed byte range from the source in order, and refills InputBuffer's pool
 * buffer from it one piece at a time.
 */
#include "zip/decoders/compressed_input.h"

#include <algorithm>

#include "zip/byte_reader.h"

namespace vellomark::zip {

std::expected<std::size_t, std::string> CompressedInput::read(std::span<std::byte> out) {
    // Clamped to what is left of the entry, so a read never goes past its length.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), remaining_));
    if (want == 0) {
        return 0;
    }
    auto n = read_up_to(*source_, position_, out.first(want));
    if (!n) {
        return std::unexpected(n.error());
    }
    if (*n < want) {
        // With 100 bytes wanted and 60 read, remaining_ becomes 60 and then 0, so later reads
        // return 0.
        remaining_ = *n;  // the source ended inside the entry: what came is all there is
    }
    position_ += *n;
    remaining_ -= *n;
    return *n;
}

std::expected<void, std::string> InputBuffer::fill() {
    // Does nothing while held bytes remain or after the end, so decoders may call it on every
    // pass.
    if (begin_ < end_ || ended_) {
        return {};
    }
    auto n = input_.read(std::span(data_.get(), BufferPool::kSize));
    if (!n) {
        return std::unexpected(n.error());
    }
    begin_ = 0;
    end_ = *n;
    ended_ = *n == 0;
    return {};
}

}  // namespace vellomark::zip
