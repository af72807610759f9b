/// @brief Reads a front-end build folder into the files to embed, in table order.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace vellomark::embed {

struct AssetFile {
    std::string path;  ///< "/" + the path inside the folder, "/"-separated
    std::vector<std::uint8_t> bytes;
};

/// Table order: scripts (".js", ".mjs") first, then pages (".html"), then every other file, then
/// stylesheets (".css"); within each group by path, byte for byte.
[[nodiscard]] bool comes_before(const AssetFile& left, const AssetFile& right);

/// Every regular file under `folder` (recursively), in table order. The folder must hold
/// "index.html" at its root.
[[nodiscard]] std::expected<std::vector<AssetFile>, std::string> read_asset_folder(
    const std::filesystem::path& folder);

/// True for the files whose digest a content-security policy would list as a script.
[[nodiscard]] bool is_script(const AssetFile& file);

}  // namespace vellomark::embed
