/// @brief A stream that knows, before its first byte, how many bytes it will give.
#pragma once

#include <cstdint>
#include <optional>

namespace vellomark::net {

/// Implemented by a body whose length the server declared, so that a reader with a bound can
/// refuse it before reading any of it.
class DeclaredLength {
  public:
    virtual ~DeclaredLength() = default;
    /// The bytes the stream will give when it ends as declared; none when nothing was declared.
    [[nodiscard]] virtual std::optional<std::uint64_t> declared_length() const = 0;
};

}  // namespace vellomark::net
