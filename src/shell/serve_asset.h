/// @brief Answers the web view's requests to the local origin from the embedded assets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/web_asset_table.h"

namespace vellomark::shell {

struct AssetResponse {
    int status = 200;
    std::string content_type;
    /// "Content-Type" and "Access-Control-Allow-Origin", in this order; never a
    /// content-security policy.
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

/// The requested path: the URL cut at its first "?" or "#", the local origin removed from its
/// front (another URL leaves nothing), one trailing "/" removed, percent-escapes decoded (invalid
/// UTF-8 becomes U+FFFD), then "index.html" for nothing, else one leading "/" removed.
[[nodiscard]] std::string asset_request_path(std::string_view url, std::string_view local_origin);

/// The key form of a lookup candidate: "/" + its components joined by "/", where "\" also
/// separates, empty and "." components vanish and ".." stays.
[[nodiscard]] std::string asset_key(std::string_view candidate);

/// The first hit of: the path, path + ".html", path + "/index.html", "index.html"; with its
/// content type, a ".html" body as text with invalid UTF-8 replaced, status 200. Nothing when no
/// candidate is in the table (the request then fails).
[[nodiscard]] std::optional<AssetResponse> serve_asset(const assets::WebAssetTable& table,
                                                       std::string_view url,
                                                       std::string_view local_origin);

}  // namespace vellomark::shell
