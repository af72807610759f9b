/// @brief Reads a file of the source tree (VELLOMARK_SOURCE_DIR) for tests of committed files.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vellomark::icons::test {

/// The whole file at `relative` under the source tree; fails the test when it cannot be read.
[[nodiscard]] std::vector<std::uint8_t> read_source_file(std::string_view relative);

}  // namespace vellomark::icons::test
