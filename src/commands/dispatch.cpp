#include "commands/dispatch.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "common/call_arguments.h"
#include "common/exception_text.h"

namespace vellomark {
namespace {

Reply run_command(const CommandSpec& command, const CommandEnv& env, const CommandCall& call) {
    std::vector<std::string> args;
    if (!command.keys.empty()) {
        // A payload that is not JSON text at all is the raw-bytes case.
        std::optional<nlohmann::json> parsed;
        if (!call.is_bytes) {
            auto value = nlohmann::json::parse(call.payload, nullptr, false);
            if (!value.is_discarded()) {
                parsed = std::move(value);
            }
        }
        for (const auto key : command.keys) {
            auto arg = read_text_argument(parsed ? &*parsed : nullptr, command.name, key);
            if (!arg) {
                return Reply{.ok = false, .json = json_string(arg.error())};
            }
            args.push_back(std::move(*arg));
        }
    }

    auto result = command.run(env, args);
    if (!result) {
        return Reply{.ok = false, .json = json_string(result.error())};
    }
    return Reply{.ok = true, .json = std::move(*result)};
}

}  // namespace

Reply dispatch_command(std::span<const CommandSpec> commands, const CommandEnv& env,
                       const CommandCall& call) {
    const CommandSpec* command = nullptr;
    for (const auto& candidate : commands) {
        if (candidate.name == call.name) {
            command = &candidate;
            break;
        }
    }
    if (command == nullptr) {
        return Reply{.ok = false, .json = json_string("Command " + call.name + " not found")};
    }
    // Whatever a command meets (an allocation failure, a library's exception) ends that call with
    // a text; the program and its window go on.
    try {
        return run_command(*command, env, call);
    } catch (...) {
        return Reply{.ok = false, .json = json_string(current_exception_text())};
    }
}

}  // namespace vellomark
