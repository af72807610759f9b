/// @brief The native command handler: matches a call's name, reads its text arguments, runs it,
/// answers.
#pragma once

#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/command_env.h"
#include "common/json_string.h"

namespace vellomark {

/// One call from the page, as the shell hands it over.
struct CommandCall {
    std::string name;
    /// The arguments as JSON text; with `is_bytes`, raw bytes that are no JSON value at all.
    std::string payload = "{}";
    bool is_bytes = false;
};

/// The one answer a call gets: a JSON value on success, a JSON string holding the error text
/// otherwise. Success texts and error texts are written with json_string (common/json_string.h).
struct Reply {
    bool ok;
    std::string json;
    friend bool operator==(const Reply&, const Reply&) = default;
};

/// Success: the answer's JSON text. Failure: the error text the page shows.
using CommandResult = std::expected<std::string, std::string>;

struct CommandSpec {
    std::string_view name;
    /// Argument keys, read in this order; every value must be a JSON string.
    std::span<const std::string_view> keys;
    std::function<CommandResult(const CommandEnv&, std::span<const std::string> args)> run;
};

/// The reply to `call`: the command's answer, the rejection text when an argument cannot be
/// read, or "Command {} not found" when the name is none of `commands`. The page's calls and the
/// invoke harness both come here, so both see the same texts.
[[nodiscard]] Reply dispatch_command(std::span<const CommandSpec> commands, const CommandEnv& env,
                                     const CommandCall& call);

}  // namespace vellomark
