/// @brief The two constant scripts that give every page of window "main" the global page API.
#pragma once

#include <span>
#include <string_view>

namespace vellomark::permissions {

/// In the order the shell adds them as document-start scripts: the global object
/// `window.__VELLOMARK__` with its modules (app, core, dpi, event, image, menu, mocks, path, tray,
/// webview, webview_window, window), then the URL-opening addition, which adds the read-only member
/// `opener` (openPath, openUrl, revealItemInDir) only when that object exists. Both send every call
/// through `window.__VELLOMARK_INTERNALS__.invoke(name, args)`, which the shell defines before
/// them.
[[nodiscard]] std::span<const std::string_view> page_api_scripts();

}  // namespace vellomark::permissions
