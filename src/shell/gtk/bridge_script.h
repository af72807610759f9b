/// @brief The page side of the native-call bridge and of the link-click interception.
#pragma once

#include <string>
#include <string_view>

namespace vellomark::shell {

/// Name of the script-message channel the bridge posts to.
inline constexpr std::string_view kMessageChannel = "vellomark";

/// A fresh per-start key from the system's CSPRNG (64 hex digits).
[[nodiscard]] std::string draw_bridge_key();

/// The document-start script that defines `window.__VELLOMARK_INTERNALS__.invoke`, stamping every call
/// with `key`. `key` must be hex digits only, so it can stand inside the script as it is. The
/// internals also carry `windowLabel` and `webviewLabel`: the label of the window (and of its one
/// web view) that shows the page.
[[nodiscard]] std::string bridge_script(std::string_view key, std::string_view window_label = "main");

/// Sends a qualifying link click to the URL-opening service instead of navigating the window.
[[nodiscard]] std::string_view link_click_script();

}  // namespace vellomark::shell
