#include "zip/buffer_pool.h"

namespace vellomark::zip {

void BufferPool::GiveBack::operator()(std::byte* buffer) const {
    std::unique_ptr<std::byte[]> owned(buffer);
    if (pool && pool->kept_.size() < kKept) {
        pool->kept_.push_back(std::move(owned));
    }
}

BufferPool::Buffer BufferPool::take(const std::shared_ptr<BufferPool>& pool) {
    std::unique_ptr<std::byte[]> buffer;
    if (!pool->kept_.empty()) {
        buffer = std::move(pool->kept_.back());
        pool->kept_.pop_back();
    } else {
        buffer = std::make_unique_for_overwrite<std::byte[]>(kSize);
    }
    return Buffer(buffer.release(), GiveBack{pool});
}

}  // namespace vellomark::zip
