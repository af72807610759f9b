/// @brief What every fuzz target uses: invariant checks that stop the run with a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vellomark::fuzz {

/// Prints `what` with the input's size and aborts, which libFuzzer records as a crash and keeps
/// the input.
[[noreturn]] void fail(std::string_view what);

/// Fails with `what` unless `condition` holds.
inline void check(bool condition, std::string_view what) {
    if (!condition) fail(what);
}

/// Fails unless `actual == expected`, printing both.
void check_equal(std::string_view actual, std::string_view expected, std::string_view what);

/// The fuzzer's bytes as text, copied into a buffer of exactly their size.
[[nodiscard]] std::string text_of(const std::uint8_t* data, std::size_t size);

/// The fuzzer's bytes as text, in place: reading past them is caught.
[[nodiscard]] inline std::string_view view_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

/// True when `text` is `prefix` followed by decimal digits only (at least one).
[[nodiscard]] bool is_prefix_then_number(std::string_view text, std::string_view prefix);

}  // namespace vellomark::fuzz
