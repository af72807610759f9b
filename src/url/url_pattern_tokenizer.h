/// @brief The URL Pattern standard's tokenizer for pattern strings.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vellomark::url::url_pattern {

enum class TokenType {
    open,            ///< "{"
    close,           ///< "}"
    regexp,          ///< "(...)", value without the parentheses
    name,            ///< ":name", value without the colon
    character,       ///< any other code point
    escaped_char,    ///< "\x", value "x"
    other_modifier,  ///< "?" or "+"
    asterisk,        ///< "*"
    end,
    invalid_char,  ///< only under the lenient policy
};

struct Token {
    TokenType type;
    std::size_t index;  ///< code-point position in the input
    std::string value;  ///< UTF-8
};

enum class TokenizePolicy { strict, lenient };

/// Fails (strict policy) on a lone trailing "\", a ":" without a name, or a bad "(...)" group;
/// the lenient policy turns those into invalid-char tokens instead.
[[nodiscard]] std::expected<std::vector<Token>, std::string> tokenize(std::u32string_view input,
                                                                      TokenizePolicy policy);

/// Whether `c` may start (`first`) or continue a group name, as in a JavaScript identifier.
[[nodiscard]] bool is_valid_name_code_point(char32_t c, bool first);

}  // namespace vellomark::url::url_pattern
