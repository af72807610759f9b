/// @brief Percent-encoding and -decoding with the URL standard's encode sets.
#pragma once

#include <string>
#include <string_view>

namespace vellomark::url {

enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

/// Encodes every byte of `text` that is in `set` (all bytes outside printable ASCII are).
[[nodiscard]] std::string percent_encode(std::string_view text, EncodeSet set);

/// Replaces each "%" followed by two hex digits with that byte; any other "%" stays.
[[nodiscard]] std::string percent_decode(std::string_view text);

}  // namespace vellomark::url
