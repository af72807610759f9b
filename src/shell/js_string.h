/// @brief The one escaper for text handed to script evaluation in a web view.
#pragma once

#include <string>
#include <string_view>

namespace vellomark::shell {

/// `text` escaped to stand between the quotes of a JavaScript string literal, single or double
/// quoted, inside a script or an HTML <script> element: quotes, backslash, control characters,
/// U+2028, U+2029, "<" and ">" become escapes; invalid UTF-8 becomes U+FFFD. The result is also
/// valid inside a JSON string.
[[nodiscard]] std::string escape_js_string(std::string_view text);

/// `text` as a double-quoted JavaScript string literal (also a JSON string).
[[nodiscard]] std::string quote_js_string(std::string_view text);

}  // namespace vellomark::shell
