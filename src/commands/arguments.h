/// @brief Reading one text argument out of a call's payload, with the rejection texts the page sees.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vellomark {

/// How an unexpected JSON value is named: "null", "boolean `true`", "integer `5`", "floating point `1.5`",
/// "string \"x\"", "sequence", "map".
[[nodiscard]] std::string describe_json_value(const nlohmann::json& value);

/// The text under `key`, or the whole "invalid args `{key}` for command `{command}`: {reason}" text.
/// `args` is null when the payload carried raw bytes.
[[nodiscard]] std::expected<std::string, std::string> read_text_argument(const nlohmann::json* args,
                                                                         std::string_view command,
                                                                         std::string_view key);

}  // namespace vellomark
