// The dispatcher and its argument reader on any call, over a table of recording commands shaped
// like the four real ones: an unknown name is left unanswered, an unreadable argument gives exactly
// the rejection text for the first key that fails (and runs nothing), a readable call hands the
// command its texts in table order, and every text written as JSON reads back unchanged.
#include <array>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "commands/dispatch.h"
#include "common/call_arguments.h"
#include "common/json_string.h"
#include "common/utf8.h"
#include "support/checks.h"

namespace vellomark::fuzz {
namespace {

// Each list's order is the order the command receives its texts in, and the order in which keys
// are checked, so a call that fails on two keys must be rejected for the earlier one.
constexpr std::array<std::string_view, 0> kNoKeys{};
constexpr std::array<std::string_view, 1> kPathKey{"terminalPath"};
constexpr std::array<std::string_view, 3> kInstallKeys{"terminalPath", "downloadUrl", "version"};

/// What the last command run was given.
struct Recorder {
    // Stays false when the dispatcher turns a call away, which is how the checks below see that
    // nothing ran.
    bool ran = false;
    std::vector<std::string> args;
};

// Every command shares one recording lambda that answers with a JSON array of its texts, so the
// reply can be parsed back and compared with what the call held; the commands capture `recorder`
// by reference and must not outlive it.
std::vector<CommandSpec> table(Recorder& recorder) {
    const auto record = [&recorder](const CommandEnv&, std::span<const std::string> args) {
        recorder.ran = true;
        recorder.args.assign(args.begin(), args.end());
        std::string answer = "[";
        for (const std::string& arg : args) {
            // A comma goes before every text but the first: only "[" alone has size 1, and each
            // written text adds at least its two quotes.
            if (answer.size() > 1) answer += ",";
            answer += json_string(arg);
        }
        return CommandResult(answer + "]");
    };
    return {{"scan_mt5", kNoKeys, record},
            {"uninstall_ea", kPathKey, record},
            {"fetch_and_cache_latest", kNoKeys, record},
            {"download_and_install_ea", kInstallKeys, record}};
}

// Only the first four are real names; the rest differ by case, a trailing space, emptiness or a
// trailing newline, and must all be unknown.
constexpr std::array<std::string_view, 8> kNames = {"scan_mt5",
                                                    "uninstall_ea",
                                                    "fetch_and_cache_latest",
                                                    "download_and_install_ea",
                                                    "Scan_mt5",
                                                    "uninstall_ea ",
                                                    "",
                                                    "download_and_install_ea\n"};

// Unknown names return before this is asked, so falling through to no keys covers only the two
// commands that take none.
std::span<const std::string_view> keys_of(std::string_view name) {
    if (name == "uninstall_ea") return kPathKey;
    if (name == "download_and_install_ea") return kInstallKeys;
    return kNoKeys;
}

/// The rejection for `key`, or nothing when the value there is a text.
std::optional<std::string> expected_rejection(const nlohmann::json* args, std::string_view name,
                                              std::string_view key) {
    const std::string head =
        "invalid args `" + std::string(key) + "` for command `" + std::string(name) + "`: ";
    // A null `args` stands both for a bytes call and for a payload that did not parse as JSON, and
    // both expect this same text.
    if (args == nullptr) {
        return head + "command " + std::string(name) + " expected a value for key " +
               std::string(key) + " but the IPC call used a bytes payload";
    }
    const std::string missing =
        head + "command " + std::string(name) + " missing required key " + std::string(key);
    // A payload such as `[1]` for uninstall_ea is no object, so it expects "... missing required
    // key terminalPath".
    if (!args->is_object() || !args->contains(key)) return missing;
    const nlohmann::json& value = (*args)[std::string(key)];
    if (value.is_string()) return std::nullopt;
    std::string found;
    if (value.is_null()) found = "null";
    if (value.is_boolean())
        found = std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    if (value.is_number_unsigned())
        found = "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    // nlohmann counts unsigned numbers as integers too, so they are left out here; -5 gives
    // "integer `-5`" and 5 gives "integer `5`" from the line above.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        found = "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    }
    // The digits the reader prints for a float are not predicted; the `?` marks where
    // check_float_rejection cuts them out of the real text.
    if (value.is_number_float()) found = "floating point `?`";  // checked on its own below
    if (value.is_array()) found = "sequence";
    if (value.is_object()) found = "map";
    return head + "invalid type: " + found + ", expected a string";
}

/// "floating point `{}`" names the number with digits that read back to it, without an exponent.
void check_float_rejection(const std::string& text, const std::string& expected, double value) {
    const std::string_view marker = "floating point `";
    const auto at = expected.find("floating point `?`");
    check(text.starts_with(expected.substr(0, at + marker.size())), "float rejection: " + text);
    // The `+ 1` steps over the `?`, leaving the tail that follows the placeholder.
    const std::string tail = expected.substr(at + marker.size() + 1);
    check(text.ends_with(tail), "float rejection's end: " + text);
    // For 1.5 the text ends "floating point `1.5`, expected a string", so the digits are "1.5":
    // they need a point, no exponent, and strtod must read back exactly 1.5 with nothing left
    // over.
    const std::string digits =
        text.substr(at + marker.size(), text.size() - at - marker.size() - tail.size());
    check(digits.find_first_of("eE") == std::string::npos && digits.find('.') != std::string::npos,
          "a floating-point number written with an exponent or without a point: " + digits);
    char* end = nullptr;
    const double read_back = std::strtod(digits.c_str(), &end);
    check(end == digits.c_str() + digits.size() && read_back == value,
          "a floating-point number does not read back: " + digits);
}

std::string from_json_string(const std::string& json) {
    // Parsed without exceptions, so text that is no JSON comes back discarded and fails the check
    // rather than throwing.
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    check(!parsed.is_discarded() && parsed.is_string(), "not a JSON string: " + json);
    return parsed.get<std::string>();
}

}  // namespace
}  // namespace vellomark::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vellomark;
    using namespace vellomark::fuzz;
    // The first two bytes steer the run: data[0] picks the name, bit 0 of data[1] marks a bytes
    // call.
    if (size < 2) return 0;
    const std::string payload = text_of(data + 2, size - 2);
    // 0xFF makes the payload itself the name, so arbitrary names reach the dispatcher.
    const std::string name =
        data[0] == 0xFF ? payload : std::string(kNames[data[0] % kNames.size()]);
    const bool is_bytes = (data[1] & 1U) != 0;

    // Any text is written as a JSON string that reads back as its UTF-8 form.
    check_equal(from_json_string(json_string(payload)), utf8_lossy(payload), "json_string");

    Recorder recorder;
    const auto commands = table(recorder);
    const auto reply = dispatch_command(commands, CommandEnv{},
                                        {.name = name, .payload = payload, .is_bytes = is_bytes});
    const bool known =
        std::ranges::find(kNames.begin(), kNames.begin() + 4, name) != kNames.begin() + 4;
    if (!known) {
        check(!reply.ok && !recorder.ran, "a name none of the commands has ran");
        check_equal(from_json_string(reply.json), utf8_lossy("Command " + name + " not found"),
                    "the not-found text");
        return 0;
    }

    const auto keys = keys_of(name);
    std::optional<nlohmann::json> parsed;
    // The payload is parsed only for a non-bytes call with keys to read; a command with no keys
    // never rejects.
    if (!is_bytes && !keys.empty()) {
        auto value = nlohmann::json::parse(payload, nullptr, false);
        if (!value.is_discarded()) parsed = std::move(value);
    }
    std::vector<std::string> texts;
    for (const std::string_view key : keys) {
        // Null when there is no parsed object, which expected_rejection answers with the
        // bytes-payload text.
        const nlohmann::json* args = parsed ? &*parsed : nullptr;
        const auto rejection = expected_rejection(args, name, key);
        const auto read = read_text_argument(args, name, key);
        if (!rejection) {
            check(read.has_value(), "a text argument was refused");
            texts.push_back(*read);
            continue;
        }
        // The first failing key ends the run, so the keys after it are never checked.
        check(!read.has_value(), "an argument that is no text was read");
        check(!reply.ok && !recorder.ran, "the command ran with an unreadable argument");
        const std::string text = from_json_string(reply.json);
        // The reply must carry the reader's own error word for word, and that error must match the
        // prediction below.
        check_equal(text, read.error(), "the reply is not the reader's rejection");
        if (rejection->find("floating point `?`") != std::string::npos) {
            // `parsed` is present here, since a float rejection is only predicted from a parsed
            // object.
            check_float_rejection(text, *rejection, (*parsed)[std::string(key)].get<double>());
        } else {
            check_equal(text, *rejection, "rejection text");
        }
        return 0;
    }
    // Reached only when every key gave a text, so the command must have run with all of them in
    // key order.
    check(reply.ok && recorder.ran, "a readable call did not run its command");
    check(recorder.args == texts, "the command got other texts than the call held");
    const auto answer = nlohmann::json::parse(reply.json, nullptr, false);
    // The recording lambda wrote each text with json_string, so parsing the answer must give the
    // same list back.
    check(!answer.is_discarded() && answer.get<std::vector<std::string>>() == texts,
          "the texts did not read back from the answer");
    return 0;
}
