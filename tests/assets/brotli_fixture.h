/// @brief Test helper: Brotli-compresses text so tests can build asset tables of their own.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vellomark::testing {

/// One complete stream with window 22, as the build stores assets.
[[nodiscard]] std::vector<std::uint8_t> brotli_compress(std::string_view plain);

}  // namespace vellomark::testing
