/// @brief A command table of one command, "scan_mt5", that runs a given body: for tests of what
/// the dispatcher does with whatever a command does.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "commands/dispatch.h"

namespace vellomark::testing {

inline std::array<CommandSpec, 1> one_command(std::function<CommandResult()> body) {
    static constexpr std::array<std::string_view, 0> no_keys{};
    return {CommandSpec{"scan_mt5", no_keys,
                        [body = std::move(body)](const CommandEnv&, std::span<const std::string>) {
                            return body();
                        }}};
}

}  // namespace vellomark::testing
