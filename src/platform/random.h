/// @brief Bytes from the system's cryptographically secure random source: the one source of
/// randomness for names and keys that must not be guessed.
#pragma once

#include <expected>
#include <span>
#include <string>

namespace vellomark::platform {

/// Fills all of `out`; the system's error text when its source fails.
[[nodiscard]] std::expected<void, std::string> random_bytes(std::span<unsigned char> out);

}  // namespace vellomark::platform
