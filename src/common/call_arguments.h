/// @brief Reading a call's arguments by key, with the rejection texts the page sees: the one
/// reader behind the native commands and the page services.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vellomark {

/// How an unexpected JSON value is named: "null", "boolean `true`", "integer `5`", "floating point
/// `1.5`", "string \"x\"", "sequence", "map".
[[nodiscard]] std::string describe_json_value(const nlohmann::json& value);

/// "invalid args `{key}` for command `{command}`: {reason}", the form of every rejected argument.
[[nodiscard]] std::string invalid_args_text(std::string_view command, std::string_view key,
                                            std::string_view reason);

/// The rejection of `value` under `key` where `expected` (e.g. "a string") was wanted.
[[nodiscard]] std::string wrong_type_text(std::string_view command, std::string_view key,
                                          const nlohmann::json& value, std::string_view expected);

/// Whether a null under a key counts as the key being absent.
enum class NullArgument { is_a_value, is_missing };

/// The value under `key`, or the rejection text: `args` is null when the payload carried raw
/// bytes; a key that is absent (or holds null, with `NullArgument::is_missing`), or arguments
/// that are no object, are "missing required key".
[[nodiscard]] std::expected<const nlohmann::json*, std::string> find_argument(
    const nlohmann::json* args, std::string_view command, std::string_view key, NullArgument null);

/// The text under `key`, or the rejection text (a null value is of the wrong type).
[[nodiscard]] std::expected<std::string, std::string> read_text_argument(const nlohmann::json* args,
                                                                         std::string_view command,
                                                                         std::string_view key);

}  // namespace vellomark
