/*
 * Composes every argument-rejection text the page sees and finds argument values by key in a
 * parsed payload. find_argument does the checks that all readers share and returns a pointer into
 * the payload, so the caller's JSON must outlive that pointer. read_text_argument adds a
 * string-type check on top. wrong_type_text and invalid_args_text place the reason inside the
 * common "invalid args ... for command ..." frame.
 */
#include "common/call_arguments.h"

#include <cstdint>

#include "common/describe_string.h"
#include "common/float_text.h"

namespace vellomark {
namespace {

// Appended rather than "`" + std::string: g++ 12 at -O2 sees an overlap that is not there.
std::string backticked(std::string_view text) {
    std::string out;
    // Reserves room for the text plus two backticks, so the three appends need no reallocation.
    out.reserve(text.size() + 2);
    out.append("`").append(text).append("`");
    return out;
}

}  // namespace

std::string describe_json_value(const nlohmann::json& value) {
    using value_t = nlohmann::json::value_t;
    switch (value.type()) {
        case value_t::null:
            return "null";
        case value_t::boolean:
            // Booleans are spelled out, so true becomes "boolean `true`".
            return "boolean " + backticked(value.get<bool>() ? "true" : "false");
        case value_t::number_integer:
            return "integer " + backticked(std::to_string(value.get<std::int64_t>()));
        case value_t::number_unsigned:
            return "integer " + backticked(std::to_string(value.get<std::uint64_t>()));
        case value_t::number_float:
            // float_text keeps whole floats apart from integers: 5.0 reads "floating point `5.0`"
            // while 5 reads "integer `5`".
            return "floating point " + backticked(float_text(value.get<double>()));
        case value_t::string:
            return describe_string(value.get_ref<const std::string&>());
        case value_t::array:
            return "sequence";
        case value_t::object:
            return "map";
        default:
            return "bytes";
    }
}

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason) {
    return "invalid args " + backticked(key) + " for command " + backticked(command) + ": " +
           std::string(reason);
}

std::string wrong_type_text(std::string_view command, std::string_view key,
                            const nlohmann::json& value, std::string_view expected) {
    // For example, the integer 5 under "version" for command "install", with "a string" expected,
    // gives "invalid args `version` for command `install`: invalid type: integer `5`, expected a
    // string".
    return invalid_args_text(
        command, key,
        "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected));
}

std::expected<const nlohmann::json*, std::string> find_argument(const nlohmann::json* args,
                                                                std::string_view command,
                                                                std::string_view key,
                                                                NullArgument null) {
    const auto command_text = std::string(command);
    const auto key_text = std::string(key);
    // This is checked first because a bytes payload has no keys at all, so it gets a reason of its
    // own.
    if (args == nullptr) {
        return std::unexpected(invalid_args_text(command, key,
                                                 "command " + command_text +
                                                     " expected a value for key " + key_text +
                                                     " but the IPC call used a bytes payload"));
    }
    const auto missing = [&] {
        return std::unexpected(invalid_args_text(
            command, key, "command " + command_text + " missing required key " + key_text));
    };
    if (!args->is_object()) return missing();
    const auto found = args->find(key);
    if (found == args->end()) return missing();
    // With is_missing, {"k": null} is rejected just like {}. With is_a_value, the null is returned
    // for the caller to judge.
    if (null == NullArgument::is_missing && found->is_null()) return missing();
    // The pointer points into *args and stays valid only while that JSON value lives unchanged.
    return &*found;
}

std::expected<std::string, std::string> read_text_argument(const nlohmann::json* args,
                                                           std::string_view command,
                                                           std::string_view key) {
    // Passing is_a_value lets a null reach the type check below, which names it "null" rather than
    // reporting it missing.
    auto found = find_argument(args, command, key, NullArgument::is_a_value);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!(*found)->is_string())
        return std::unexpected(wrong_type_text(command, key, **found, "a string"));
    return (*found)->get<std::string>();
}

}  // namespace vellomark
