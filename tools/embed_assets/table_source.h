/// @brief Writes the C++ source that defines the constant embedded-asset table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellomark::embed {

struct StoredFile {
    std::string path;
    std::vector<std::uint8_t> stored;  ///< the Brotli stream
};

/// A C++ string literal (with its quotes) that spells `text` byte for byte.
[[nodiscard]] std::string cpp_string_literal(std::string_view text);

/// A source defining `vellomark::assets::embedded_assets()` over the files in the given order and
/// the given script digests as the global policy digests.
[[nodiscard]] std::string table_source(const std::vector<StoredFile>& files,
                                       const std::vector<std::string>& script_digests);

}  // namespace vellomark::embed
