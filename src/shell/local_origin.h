/// @brief The shell's own origin, from which it serves the embedded page.
#pragma once

#include <string_view>

namespace vellomark::shell {

/// The custom URI scheme registered with the web view for the embedded assets.
inline constexpr std::string_view kLocalScheme = "app";
/// The origin of the local page; its first page is kLocalOrigin + "/index.html".
inline constexpr std::string_view kLocalOrigin = "app://localhost";

/// True when `url` parses to a page of exactly the local origin (scheme "app", host "localhost",
/// no port, no credentials).
[[nodiscard]] bool is_local_page_url(std::string_view url);

}  // namespace vellomark::shell
