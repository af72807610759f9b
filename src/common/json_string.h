/// @brief JSON strings: the one escaping rule for every JSON text the program writes.
#pragma once

#include <string>
#include <string_view>

namespace vellomark {

/// Appends `text` in quotes: quote and backslash escaped, control characters as \b \f \n \r \t
/// or \u00XX, every other character unchanged in UTF-8. Bytes that are not UTF-8 become U+FFFD
/// (maximal ill-formed subparts), so the result is always valid JSON text.
void append_json_string(std::string& out, std::string_view text);

/// `text` as a JSON string, by append_json_string.
[[nodiscard]] std::string json_string(std::string_view text);

}  // namespace vellomark
