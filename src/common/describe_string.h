/// @brief How messages name a string value that was not expected: "string \"...\"".
#pragma once

#include <string>
#include <string_view>

namespace vellomark {

/// "string \"...\"" as messages name a string value: quote, backslash and control characters
/// escaped (\0 \t \n \r, others as \u{1b}). `text` is valid UTF-8.
[[nodiscard]] std::string describe_string(std::string_view text);

}  // namespace vellomark
