/// @brief The web view of the window: its own web context, the bridge and page scripts, its
/// settings.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "shell/shell_api.h"

namespace vellomark::shell {

/// A web context of its own for the window: the local scheme answered by `serve_local` (with
/// `data`), the page's data kept in the window's data folder, or nowhere when incognito. The
/// caller keeps it for as long as the view lives: the view holds no reference to it.
[[nodiscard]] WebKitWebContext* create_web_context(const ShellOptions& options,
                                                   WebKitURISchemeRequestCallback serve_local,
                                                   gpointer data);

/// A new web view in `context` with the bridge for documents of `options.bridge_origins` (the
/// page's side and the bridge's world) and the refusing one for all others, then the page scripts;
/// the settings and zoom keys of `options.window`. The caller owns the returned (floating) view and
/// registers the script-message channel in the bridge's world.
[[nodiscard]] WebKitWebView* create_web_view(const ShellOptions& options,
                                             WebKitWebContext* context);

}  // namespace vellomark::shell
