/*
 * Reads a stream whole into a string under a byte bound. It refuses early when the source declares
 * a larger length, and otherwise checks each chunk before appending it.
 */
#include "net/read_to_string.h"

#include <fmt/format.h>

#include <array>

#include "net/declared_length.h"

namespace vellomark::net {

namespace {
StreamError too_large(std::size_t limit) {
    return StreamError{.text = fmt::format("response body larger than {} bytes", limit)};
}
}  // namespace

std::expected<std::string, StreamError> read_to_string(ByteSource& source, std::size_t limit) {
    if (const auto* known = dynamic_cast<const DeclaredLength*>(&source)) {
        if (const auto length = known->declared_length(); length && *length > limit) {
            return std::unexpected(too_large(limit));
        }
    }
    std::string all;
    std::array<std::byte, 64 * 1024> chunk;
    for (;;) {
        auto n = source.read(chunk);
        if (!n) return std::unexpected(std::move(n.error()));
        if (*n == 0) return all;
        // all.size() never exceeds limit, so the subtraction cannot wrap; for example, with limit
        // 10 and 8 bytes held, a 3-byte chunk fails.
        if (*n > limit - all.size()) {
            return std::unexpected(too_large(limit));
        }
        all.append(reinterpret_cast<const char*>(chunk.data()), *n);
    }
}

}  // namespace vellomark::net
