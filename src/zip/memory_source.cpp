/*
 * Serves a string held in memory as a source; its reads never fail.
 */
#include <algorithm>
#include <cstring>

#include "zip/random_access_source.h"

namespace vellomark::zip {

std::expected<std::uint64_t, std::string> MemorySource::size() { return bytes_.size(); }

std::expected<std::size_t, std::string> MemorySource::read_at(std::uint64_t offset,
                                                              std::span<std::byte> out) {
    // Reading at or past the end yields 0 bytes. With 10 bytes, a 4-byte read at offset 8 gives 2.
    if (offset >= bytes_.size()) {
        return 0;
    }
    const auto start = static_cast<std::size_t>(offset);
    const std::size_t n = std::min(out.size(), bytes_.size() - start);
    std::memcpy(out.data(), bytes_.data() + start, n);
    return n;
}

}  // namespace vellomark::zip
