/// @brief Texts written as JSON strings, with the standard escapes.
#pragma once

#include <string>
#include <string_view>

namespace vellomark::mt5 {

/// Appends `text` in quotes: quote and backslash escaped, control characters as \b \f \n \r
/// \t or \u00XX, every other byte unchanged.
void append_json_string(std::string& out, std::string_view text);

}  // namespace vellomark::mt5
