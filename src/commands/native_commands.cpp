#include "commands/native_commands.h"

#include <array>
#include <string_view>
#include <vector>

namespace vellomark {
namespace {

std::vector<CommandSpec> make_table() {
    std::vector<CommandSpec> table;
    return table;
}

}  // namespace

std::span<const CommandSpec> native_commands() {
    static const std::vector<CommandSpec> table = make_table();
    return table;
}

}  // namespace vellomark
