/// @brief JSON strings: the one escaping rule for every JSON text and script literal we write.
#pragma once

#include <string>
#include <string_view>

namespace vellomark {

struct JsonEscapes {
    /// Also "'", "<", ">", DEL, U+2028 and U+2029 as \u escapes, so that the text can stand in a
    /// single- or double-quoted script literal inside an HTML <script> element (and is still JSON).
    bool for_script = false;
};

/// Appends `text` escaped to stand between the quotes of a JSON string: quote and backslash
/// escaped, control characters as \b \f \n \r \t or \u00XX, every other character unchanged in
/// UTF-8. Bytes that are not UTF-8 become U+FFFD (maximal ill-formed subparts), so the result is
/// always valid JSON text.
void append_json_escaped(std::string& out, std::string_view text, JsonEscapes escapes = {});

/// Appends `text` in quotes, escaped as above.
void append_json_string(std::string& out, std::string_view text);

/// `text` as a JSON string, by append_json_string.
[[nodiscard]] std::string json_string(std::string_view text);

}  // namespace vellomark
