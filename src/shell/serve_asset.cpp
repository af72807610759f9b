/*
 * Maps a web-view request URL to an entry of the embedded asset table. The URL is reduced to a
 * relative path, expanded into fallback candidates, and each candidate is normalised to a table
 * key; the first key found is answered with its bytes, content type and headers.
 */
#include "shell/serve_asset.h"

#include <array>

#include "common/utf8.h"
#include "shell/content_type.h"
#include "url/percent_encode.h"

namespace vellomark::shell {

std::string asset_request_path(std::string_view url, std::string_view local_origin) {
    url = url.substr(0, url.find_first_of("?#"));
    std::string_view path;
    // A URL of another origin leaves the path empty, so it ends up served as index.html.
    if (url.starts_with(local_origin)) {
        path = url.substr(local_origin.size());
    }
    if (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    std::string decoded = utf8_lossy(url::percent_decode(path));
    if (decoded.empty()) {
        return "index.html";
    }
    if (decoded.front() == '/') {
        decoded.erase(0, 1);
    }
    return decoded;
}

std::string asset_key(std::string_view candidate) {
    std::string key;
    std::size_t start = 0;
    // The loop runs until start passes the size, so the last component after the final separator
    // is kept. For "docs\./a" the key becomes "/docs/a", and an empty candidate gives "/".
    while (start <= candidate.size()) {
        const auto end = std::min(candidate.find_first_of("/\\", start), candidate.size());
        const std::string_view component = candidate.substr(start, end - start);
        if (!component.empty() && component != ".") {
            key += '/';
            key += component;
        }
        start = end + 1;
    }
    return key.empty() ? "/" : key;
}

std::optional<AssetResponse> serve_asset(const assets::WebAssetTable& table, std::string_view url,
                                         std::string_view local_origin) {
    const std::string path = asset_request_path(url, local_origin);
    const std::array<std::string, 4> candidates = {path, path + ".html", path + "/index.html",
                                                   "index.html"};
    for (const std::string& candidate : candidates) {
        const std::string key = asset_key(candidate);
        auto bytes = table.find_asset(key);
        if (!bytes) {
            continue;
        }
        AssetResponse response;
        response.content_type = std::string(asset_content_type(path, *bytes));
        // HTML bodies pass through utf8_lossy, so the page always receives valid UTF-8 text.
        if (key.ends_with(".html")) {
            const std::string text = utf8_lossy(
                std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
            bytes->assign(text.begin(), text.end());
        }
        response.body = std::move(*bytes);
        response.headers = {{"Content-Type", response.content_type},
                            {"Access-Control-Allow-Origin", std::string(local_origin)}};
        return response;
    }
    return std::nullopt;
}

}  // namespace vellomark::shell
