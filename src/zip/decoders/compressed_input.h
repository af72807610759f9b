/// @brief An entry's compressed bytes, read in order from the archive's source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "zip/buffer_pool.h"
#include "zip/random_access_source.h"

namespace vellomark::zip {

/// The bytes from `start`, `length` of them, or fewer when the source ends first.
class CompressedInput {
  public:
    /// `pool` lends the decoder its 64 KiB buffers; the archive's own is passed on from entry
    /// to entry.
    CompressedInput(std::shared_ptr<RandomAccessSource> source, std::uint64_t start,
                    std::uint64_t length,
                    std::shared_ptr<BufferPool> pool = std::make_shared<BufferPool>())
        : source_(std::move(source)),
          pool_(std::move(pool)),
          position_(start),
          remaining_(length) {}
    /// 0 at the end of the data; the error is "i/o error: {}".
    [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<std::byte> out);
    /// A buffer of `size` bytes lent by the pool for as long as the decoder needs it.
    [[nodiscard]] BufferPool::Buffer take_buffer(std::size_t size = BufferPool::kSize) const {
        return BufferPool::take(pool_, size);
    }

  private:
    std::shared_ptr<RandomAccessSource> source_;
    std::shared_ptr<BufferPool> pool_;
    std::uint64_t position_;
    std::uint64_t remaining_;
};

/// Compressed input held in pieces of at most 64 KiB, for decoders that take a pointer and
/// a count of available bytes. (The decoded content still goes out in the caller's pieces;
/// reading the package in larger ones saves seven of eight system calls.)
class InputBuffer {
  public:
    explicit InputBuffer(CompressedInput input)
        : input_(std::move(input)), data_(input_.take_buffer()) {}
    /// Pulls the next piece once everything held has been consumed.
    [[nodiscard]] std::expected<void, std::string> fill();
    [[nodiscard]] std::span<const std::byte> pending() const noexcept {
        return std::span<const std::byte>(data_.get() + begin_, end_ - begin_);
    }
    void consume(std::size_t n) noexcept { begin_ += n; }
    /// The data has ended and everything held has been consumed.
    [[nodiscard]] bool exhausted() const noexcept { return ended_ && begin_ == end_; }

  private:
    CompressedInput input_;
    BufferPool::Buffer data_;  // not zeroed: only bytes read into it are looked at
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
};

}  // namespace vellomark::zip
