/// @brief The content type of an embedded file, from its path and its bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vellomark::shell {

/// The type for the text after the path's last ".": css, csv, html, ico, js, json, ...; any other
/// extension "text/html"; a path without "." "application/octet-stream".
[[nodiscard]] std::string_view type_from_extension(std::string_view path);

/// A path ending in ".svg" takes its type from the extension; otherwise a sniffed signature wins;
/// otherwise (nothing found, or plain text) the extension decides.
[[nodiscard]] std::string_view asset_content_type(std::string_view path,
                                                  std::span<const std::uint8_t> bytes);

}  // namespace vellomark::shell
