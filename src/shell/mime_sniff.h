/// @brief Content sniffing: the file signatures of the WHATWG MIME Sniffing standard.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vellomark::shell {

/// The type that the first bytes of `bytes` announce: an HTML tag or doctype after white space
/// (any letter case), XML, PDF, PostScript, or an image, audio, video, font or archive signature.
/// Nothing when no signature matches or the bytes only look like plain text.
[[nodiscard]] std::optional<std::string_view> sniff_mime_type(std::span<const std::uint8_t> bytes);

}  // namespace vellomark::shell
