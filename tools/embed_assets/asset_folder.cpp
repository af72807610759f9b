/*
 * Loads a front-end build folder into memory as "/"-rooted paths with their bytes, then sorts them
 * into table order. group_of ranks a file as 0 for scripts, 1 for .html, 2 for anything else and 3
 * for .css, and comes_before orders by that rank and then by path.
 */
#include "asset_folder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace vellomark::embed {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// For example, "/app.js" sorts before "/index.html", then "/logo.png", then "/site.css".
int group_of(const AssetFile& file) {
    if (is_script(file)) {
        return 0;
    }
    if (ends_with(file.path, ".html")) {
        return 1;
    }
    if (ends_with(file.path, ".css")) {
        return 3;
    }
    return 2;
}

std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(
    const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::unexpected("cannot open " + file.string());
    }
    // Reads byte by byte until end of file; bad() then separates a read error from the normal stop
    // at the end.
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::unexpected("cannot read " + file.string());
    }
    return bytes;
}

}  // namespace

bool is_script(const AssetFile& file) {
    return ends_with(file.path, ".js") || ends_with(file.path, ".mjs");
}

bool comes_before(const AssetFile& left, const AssetFile& right) {
    const int left_group = group_of(left);
    const int right_group = group_of(right);
    return left_group != right_group ? left_group < right_group : left.path < right.path;
}

std::expected<std::vector<AssetFile>, std::string> read_asset_folder(
    const std::filesystem::path& folder) {
    std::error_code error;
    // With the error_code overload, a folder that cannot be checked counts the same as one without
    // index.html.
    if (!std::filesystem::is_regular_file(folder / "index.html", error)) {
        return std::unexpected("no index.html in " + folder.string());
    }
    std::vector<AssetFile> files;
    std::filesystem::recursive_directory_iterator it(folder, error);
    // The first listing error ends the loop and is reported after it.
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // An error from this check is stored in error too, so it also ends the loop.
        if (!it->is_regular_file(error)) {
            continue;
        }
        auto bytes = read_whole_file(it->path());
        if (!bytes) {
            return std::unexpected(bytes.error());
        }
        // generic_string uses "/" separators, so folder/js/app.js becomes "/js/app.js".
        const std::string relative = it->path().lexically_relative(folder).generic_string();
        files.push_back({.path = "/" + relative, .bytes = std::move(*bytes)});
    }
    if (error) {
        return std::unexpected("cannot list " + folder.string() + ": " + error.message());
    }
    // Directory listing order is unspecified, so the sort makes the table order the same on every
    // run.
    std::ranges::sort(files, comes_before);
    return files;
}

}  // namespace vellomark::embed
