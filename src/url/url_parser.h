/// @brief The URL standard's basic parser for absolute URLs, and the scheme and port rules it uses.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "url/url_record.h"

namespace vellomark::url {

/// Parses an absolute URL (no base URL): lower-cases the scheme and a special scheme's host,
/// drops the default port, resolves "." and ".." path segments and percent-encodes what the URL
/// standard encodes. File URLs keep no Windows drive-letter quirks.
[[nodiscard]] std::expected<UrlRecord, std::string> parse_url(std::string_view input);

[[nodiscard]] bool is_special_scheme(std::string_view scheme);

/// "80" for http and ws, "443" for https and wss, "21" for ftp; nothing otherwise.
[[nodiscard]] std::optional<std::uint16_t> default_port(std::string_view scheme);

/// The scheme in lower case when `text` is a valid one (ASCII letter, then letters, digits,
/// "+", "-", ".").
[[nodiscard]] std::expected<std::string, std::string> canonical_scheme(std::string_view text);

/// A port given as decimal digits; nothing for the empty text.
[[nodiscard]] std::expected<std::optional<std::uint16_t>, std::string> parse_port(
    std::string_view digits);

/// The serialized path of `input` as the path-start state reads it (leading "/" optional).
[[nodiscard]] std::string serialize_path(std::string_view input, bool special);

}  // namespace vellomark::url
