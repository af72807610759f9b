/// @brief Little-endian fields and whole-record reads from a random-access source.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "zip/random_access_source.h"

namespace vellomark::zip {

[[nodiscard]] inline std::uint16_t le16(std::span<const std::byte> b, std::size_t at) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(b[at]) |
                                      (std::to_integer<unsigned>(b[at + 1]) << 8U));
}
[[nodiscard]] inline std::uint32_t le32(std::span<const std::byte> b, std::size_t at) {
    return static_cast<std::uint32_t>(le16(b, at)) |
           (static_cast<std::uint32_t>(le16(b, at + 2)) << 16U);
}
[[nodiscard]] inline std::uint64_t le64(std::span<const std::byte> b, std::size_t at) {
    return static_cast<std::uint64_t>(le32(b, at)) |
           (static_cast<std::uint64_t>(le32(b, at + 4)) << 32U);
}

/// Reads until `out` is full or the source ends; gives the count read. The error is
/// already in the reader's "i/o error: {}" form.
[[nodiscard]] std::expected<std::size_t, std::string> read_up_to(RandomAccessSource& source,
                                                                 std::uint64_t offset,
                                                                 std::span<std::byte> out);

/// Reads the four bytes at `offset` as a signature; nothing (0) when they are not all there.
[[nodiscard]] std::expected<std::uint32_t, std::string> read_signature(RandomAccessSource& source,
                                                                       std::uint64_t offset);

/// Sequential reads through a small buffer, stopping at `limit`: the central directory is
/// walked with a few large reads instead of three per header.
class SourceCursor {
  public:
    SourceCursor(RandomAccessSource& source, std::uint64_t position, std::uint64_t limit)
        : source_(source), position_(position), limit_(limit) {}

    /// Fills `out` as far as the limit allows; gives the count read.
    [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<std::byte> out);
    /// Moves on by up to `count` bytes without reading them, not past the limit; gives the
    /// count passed over. The limit must not lie beyond the source's end.
    [[nodiscard]] std::uint64_t skip(std::uint64_t count) noexcept {
        const std::uint64_t n = std::min(count, limit_ - position_);
        position_ += n;
        return n;
    }
    [[nodiscard]] std::uint64_t position() const noexcept { return position_; }

  private:
    RandomAccessSource& source_;
    std::uint64_t position_;
    std::uint64_t limit_;
    std::array<std::byte, 8192> buffer_{};
    std::uint64_t buffer_start_ = 0;
    std::size_t buffer_size_ = 0;
};

}  // namespace vellomark::zip
