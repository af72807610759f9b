/// @brief Decoder buffers handed on from one entry to the next.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace vellomark::zip {

/// An installation reads entry after entry. Each decoder used to take its buffers (64 KiB pieces,
/// deflate64's 128 KiB window) fresh and free them at its end: some 170 KiB a time, enough for
/// the allocator to hand the top of the heap back to the system and fault it in again for the
/// next entry (a third of a deflate installation's time). The pool keeps them for the next entry
/// instead. One thread at a time; a buffer keeps its pool alive, so an entry may outlive its
/// archive.
class BufferPool {
  public:
    static constexpr std::size_t kSize = 65536;

    struct GiveBack {
        std::shared_ptr<BufferPool> pool;
        std::size_t size = 0;
        void operator()(std::byte* buffer) const;
    };
    using Buffer = std::unique_ptr<std::byte[], GiveBack>;

    /// `size` bytes, not zeroed, from `pool`'s kept buffers or new; back to the pool when dropped.
    [[nodiscard]] static Buffer take(const std::shared_ptr<BufferPool>& pool,
                                     std::size_t size = kSize);

  private:
    struct Kept {
        std::size_t size;
        std::unique_ptr<std::byte[]> buffer;
    };
    /// Enough for one entry's decoder at a time (input, output, window).
    static constexpr std::size_t kKept = 4;
    std::vector<Kept> kept_;
};

}  // namespace vellomark::zip
