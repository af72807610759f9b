/*
 * Recycles decoder buffers by exact size. take reuses a kept buffer of the requested size or
 * allocates one. The deleter puts a buffer back while fewer than kKept are held.
 */
#include "zip/buffer_pool.h"

#include <algorithm>

namespace vellomark::zip {

void BufferPool::GiveBack::operator()(std::byte* buffer) const {
    // owned frees the buffer whenever it is not moved into the pool.
    std::unique_ptr<std::byte[]> owned(buffer);
    if (pool && pool->kept_.size() < kKept) {
        pool->kept_.push_back({size, std::move(owned)});
    }
}

BufferPool::Buffer BufferPool::take(const std::shared_ptr<BufferPool>& pool, std::size_t size) {
    std::unique_ptr<std::byte[]> buffer;
    auto kept = std::ranges::find(pool->kept_, size, &Kept::size);
    if (kept != pool->kept_.end()) {
        buffer = std::move(kept->buffer);
        pool->kept_.erase(kept);
    } else {
        buffer = std::make_unique_for_overwrite<std::byte[]>(size);
    }
    return Buffer(buffer.release(), GiveBack{pool, size});
}

}  // namespace vellomark::zip
