/// @brief Reads a whole stream into memory, with an upper bound.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "common/byte_source.h"

namespace vellomark::net {

/// The most a downloaded body may hold in memory.
inline constexpr std::size_t kMaxInMemoryBody = std::size_t{1} << 30;

/// Reads `source` to its end; a stream of more than `limit` bytes fails without reading further,
/// and one that declares more (an HTTP body's length) fails before anything is read.
[[nodiscard]] std::expected<std::string, StreamError> read_to_string(
    ByteSource& source, std::size_t limit = kMaxInMemoryBody);

}  // namespace vellomark::net
