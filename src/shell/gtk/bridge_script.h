/// @brief The page side of the native-call bridge and of the link-click interception.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vellomark::shell {

/// Name of the script-message channel the bridge posts to.
inline constexpr std::string_view kMessageChannel = "vellomark";

/// A fresh per-start key from the system's CSPRNG (64 hex digits).
[[nodiscard]] std::string draw_bridge_key();

/// The document-start script for the accepted callers' documents: it defines
/// `window.__VELLOMARK_INTERNALS__.invoke`, stamping every call with `key`, in a document whose
/// origin (`location.protocol + "//" + location.host`) is one of `origins`; in any other document
/// it defines the refusing bridge instead and the key goes out of reach with the script.
/// `key` must be hex digits only, so it can stand inside the script as it is. The internals also
/// carry `windowLabel` and `webviewLabel`: the label of the window (and of its one web view) that
/// shows the page.
[[nodiscard]] std::string bridge_script(std::string_view key, std::span<const std::string> origins,
                                        std::string_view window_label = "main");

/// The bridge of every other document: each call rejects with "Command {} not allowed by ACL",
/// the name as sent, and nothing reaches the native side.
[[nodiscard]] std::string refusing_bridge_script(std::string_view window_label = "main");

/// Sends a qualifying link click to the URL-opening service instead of navigating the window.
[[nodiscard]] std::string_view link_click_script();

}  // namespace vellomark::shell
