/// @brief Makes JSON text that a page's JSON.stringify wrote legally readable by a strict parser.
#pragma once

#include <string>
#include <string_view>

namespace vellomark::shell {

/// `json` with every "\uD800".."\uDFFF" escape inside a string that is not one half of a
/// surrogate pair replaced by "\ufffd", so the text reaches a command as text. JSON.stringify
/// writes such escapes for strings that hold lone surrogates, which UTF-8 cannot carry.
/// Everything else is copied unchanged.
[[nodiscard]] std::string replace_lone_surrogate_escapes(std::string_view json);

}  // namespace vellomark::shell
