/// @brief A pull stream of bytes: the HTTP body as it arrives, or any other byte input.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>

namespace vellomark {

/// Why a read failed: the text that reaches the user, and whether the system reported a time-out.
struct StreamError {
    std::string text;
    bool timed_out = false;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    /// Fills up to `out.size()` bytes; 0 means the end of the stream.
    [[nodiscard]] virtual std::expected<std::size_t, StreamError> read(std::span<std::byte> out) = 0;
};

}  // namespace vellomark
