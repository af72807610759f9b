#include "net/read_to_string.h"

#include <fmt/format.h>

#include <array>

namespace vellomark::net {

std::expected<std::string, StreamError> read_to_string(ByteSource& source, std::size_t limit) {
    std::string all;
    std::array<std::byte, 64 * 1024> chunk;
    for (;;) {
        auto n = source.read(chunk);
        if (!n) return std::unexpected(std::move(n.error()));
        if (*n == 0) return all;
        if (*n > limit - all.size()) {
            return std::unexpected(
                StreamError{.text = fmt::format("response body larger than {} bytes", limit)});
        }
        all.append(reinterpret_cast<const char*>(chunk.data()), *n);
    }
}

}  // namespace vellomark::net
