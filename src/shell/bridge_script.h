/// @brief The page side of the native-call bridge and of the link-click interception.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vellomark::shell {

/// Name of the script-message channel the bridge posts to.
inline constexpr std::string_view kMessageChannel = "vellomark";

/// The script world that alone reaches the channel: no page script runs in it, and the shell
/// puts its script there in the top frame only.
inline constexpr std::string_view kBridgeWorld = "vellomark-bridge";

/// A fresh per-start key from the system's CSPRNG (64 hex digits).
[[nodiscard]] std::string draw_bridge_key();

/// The document-start script of the page's own world: it defines
/// `window.__VELLOMARK_INTERNALS__.invoke`, which in a document whose origin
/// (`location.protocol + "//" + location.host`) is one of `origins` hands each call to the
/// bridge's world (`bridge_world_script`) through the document, and in any other document refuses
/// each call. The internals also carry `windowLabel` and `webviewLabel`: the label of the window
/// (and of its one web view) that shows the page.
[[nodiscard]] std::string bridge_script(std::span<const std::string> origins,
                                        std::string_view window_label = "main");

/// The bridge of every other document: each call rejects with "Command {} not allowed by ACL",
/// the name as sent, and nothing reaches the native side.
[[nodiscard]] std::string refusing_bridge_script(std::string_view window_label = "main");

/// The script of the bridge's world, for the top frame of a document of `origins`: it asks the
/// shell for the key with `{hello: true}` (the shell answers it only to a document committed at
/// an accepted caller's address), then posts each call that the page's world hands over, stamped
/// with it. It holds no key of its own.
[[nodiscard]] std::string bridge_world_script(std::span<const std::string> origins);

/// Sends a qualifying link click to the URL-opening service instead of navigating the window.
[[nodiscard]] std::string_view link_click_script();

}  // namespace vellomark::shell
