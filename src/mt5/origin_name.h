/// @brief A terminal's display name, from the path recorded in its origin.txt.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellomark::mt5 {

/// The name held by the bytes of an origin.txt (UTF-16LE behind a mark): the last path
/// component of its printable ASCII units; nothing when the bytes are too few (3 or fewer).
[[nodiscard]] std::optional<std::string> origin_name_from_bytes(std::string_view bytes);

/// "MetaTrader 5 ({})" with the first 8 bytes of `id`, cut back to a character boundary.
[[nodiscard]] std::string fallback_terminal_name(std::string_view id);

/// The display name of the terminal folder `path` whose own name is `id`; never fails:
/// a missing, unreadable, too short or too long (beyond the longest Windows path) origin.txt
/// gives the fallback.
[[nodiscard]] std::string read_origin_name(std::string_view path, std::string_view id);

}  // namespace vellomark::mt5
