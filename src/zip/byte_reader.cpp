/*
 * Reads bytes from a random-access source. read_up_to loops until a span is full or a read gives
 * zero, and read_signature uses it for four-byte tags. SourceCursor serves sequential reads from
 * an 8 KiB buffer refilled at its current position. Source errors are wrapped as i/o errors once,
 * in read_up_to.
 */
#include "zip/byte_reader.h"

#include <algorithm>
#include <cstring>

#include "zip/archive_error.h"

namespace vellomark::zip {

std::expected<std::size_t, std::string> read_up_to(RandomAccessSource& source, std::uint64_t offset,
                                                   std::span<std::byte> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        auto n = source.read_at(offset + done, out.subspan(done));
        if (!n) {
            return std::unexpected(io_error(n.error()));
        }
        // A zero count marks the source's end, and the shorter count is returned rather than an
        // error.
        if (*n == 0) {
            break;
        }
        done += *n;
    }
    return done;
}

std::expected<std::uint32_t, std::string> read_signature(RandomAccessSource& source,
                                                         std::uint64_t offset) {
    std::array<std::byte, 4> bytes{};
    auto n = read_up_to(source, offset, bytes);
    if (!n) {
        return std::unexpected(n.error());
    }
    // A short read gives 0, not an error, so callers only compare with the signature they expect.
    return *n == bytes.size() ? le32(bytes, 0) : 0;
}

std::expected<std::size_t, std::string> SourceCursor::read(std::span<std::byte> out) {
    std::size_t done = 0;
    while (done < out.size() && position_ < limit_) {
        const bool buffered =
            position_ >= buffer_start_ && position_ < buffer_start_ + buffer_size_;
        // Refills from the current position, never past limit_, whenever the position lies outside
        // the buffered range, e.g. after a skip beyond it.
        if (!buffered) {
            const std::uint64_t want = std::min<std::uint64_t>(buffer_.size(), limit_ - position_);
            auto n = read_up_to(source_, position_,
                                std::span(buffer_).first(static_cast<std::size_t>(want)));
            if (!n) {
                return std::unexpected(n.error());
            }
            buffer_start_ = position_;
            buffer_size_ = *n;
            // An empty refill means the source ended before limit_; the count returned is then
            // short.
            if (*n == 0) {
                break;
            }
        }
        const auto at = static_cast<std::size_t>(position_ - buffer_start_);
        const std::size_t n = std::min(out.size() - done, buffer_size_ - at);
        std::memcpy(out.data() + done, buffer_.data() + at, n);
        done += n;
        position_ += n;
    }
    return done;
}

}  // namespace vellomark::zip
