/*
 * Names a JSON value for error messages and pulls one string argument by key out of a call's
 * payload. Every rejection is wrapped in the same "invalid args `key` for command `command`:
 * reason" frame. The checks run in a fixed order: bytes payload, non-object, absent key, then
 * wrong type. The first check that fails picks the reason.
 */
#include "commands/arguments.h"

#include <fmt/format.h>

#include "common/describe_string.h"
#include "common/float_text.h"

namespace vellomark {

std::string describe_json_value(const nlohmann::json& value) {
    using value_t = nlohmann::json::value_t;
    switch (value.type()) {
        case value_t::null:
            return "null";
        case value_t::boolean:
            return fmt::format("boolean `{}`", value.get<bool>());
        case value_t::number_integer:
            return fmt::format("integer `{}`", value.get<std::int64_t>());
        case value_t::number_unsigned:
            return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case value_t::number_float:
            // Floats go through float_text, so 1e20 reads "100000000000000000000.0", never in
            // exponent form.
            return fmt::format("floating point `{}`", float_text(value.get<double>()));
        case value_t::string:
            return describe_string(value.get_ref<const std::string&>());
        case value_t::array:
            return "sequence";
        case value_t::object:
            return "map";
        // Any remaining type, such as the library's binary or discarded kinds, reads "bytes".
        default:
            return "bytes";
    }
}

std::expected<std::string, std::string> read_text_argument(const nlohmann::json* args,
                                                           std::string_view command,
                                                           std::string_view key) {
    const auto reject = [&](std::string_view reason) {
        return std::unexpected(
            fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason));
    };
    if (args == nullptr) {
        return reject(fmt::format(
            "command {} expected a value for key {} but the IPC call used a bytes payload", command,
            key));
    }
    // A non-object payload and an absent key share one reason, so both [] and {} are rejected as
    // missing.
    const auto missing = fmt::format("command {} missing required key {}", command, key);
    if (!args->is_object()) {
        return reject(missing);
    }
    const auto found = args->find(key);
    if (found == args->end()) {
        return reject(missing);
    }
    // A null value does not count as absent here. It fails this check and is named "null" in the
    // wrong-type text.
    if (!found->is_string()) {
        return reject(
            fmt::format("invalid type: {}, expected a string", describe_json_value(*found)));
    }
    return found->get<std::string>();
}

}  // namespace vellomark
