/// @brief Where window "main" takes its page from: the embedded assets, or the dev server in a dev
/// build.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "assets/web_asset_table.h"
#include "shell/shell_api.h"

namespace vellomark {

/// The local page's own background ("--bg"): the window and the web view are painted in it before
/// the page's first frame, so nothing lighter ever shows.
inline constexpr std::uint32_t kPageBackground = 0x0a0a0f;

/// The address of the window's first page, e.g. "app://localhost/index.html".
[[nodiscard]] std::string start_url(std::string_view page);

/// Whether `url` is a page the shell itself provides (the local origin, or the dev server in a dev
/// build).
[[nodiscard]] bool is_local_page(std::string_view url);

/// The answer to one request of the web view to the local origin.
[[nodiscard]] std::optional<shell::LocalResponse> serve_local_page(
    const assets::WebAssetTable& table, std::string_view url);

}  // namespace vellomark
