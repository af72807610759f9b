/*
 * Builds the fixed table that maps each of the four command names to its argument keys and its
 * handler. Each handler adapts a terminal or package function to CommandResult. Structured answers
 * return the JSON those modules serialize, plain success texts are wrapped as JSON strings, and
 * error texts pass through unchanged.
 */
#include "commands/native_commands.h"

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "mt5/scan_mt5.h"
#include "mt5/terminal_json.h"
#include "mt5/uninstall_ea.h"
#include "package/fetch_and_cache_latest.h"
#include "package/install_ea.h"
#include "package/version_info.h"

namespace vellomark {
namespace {

constexpr std::array<std::string_view, 0> kNoKeys{};
constexpr std::array<std::string_view, 1> kUninstallKeys{"terminalPath"};
// The key order sets the order of args: install receives terminalPath, downloadUrl and version as
// args[0], args[1] and args[2].
constexpr std::array<std::string_view, 3> kInstallKeys{"terminalPath", "downloadUrl", "version"};

// A success text travels as a JSON string.
CommandResult as_text(std::expected<std::string, std::string> result) {
    if (!result) return std::unexpected(std::move(result.error()));
    return json_string(*result);
}

CommandResult scan(const CommandEnv& env, std::span<const std::string>) {
    auto terminals = mt5::scan_mt5(env);
    if (!terminals) return std::unexpected(std::move(terminals.error()));
    return mt5::terminal_list_json(*terminals);
}

CommandResult uninstall(const CommandEnv& env, std::span<const std::string> args) {
    // args[0] exists because the dispatcher reads every key in kUninstallKeys before running a
    // command, and rejects the call if any key fails.
    return as_text(mt5::uninstall_ea(env, args[0]));
}

CommandResult fetch_latest(const CommandEnv& env, std::span<const std::string>) {
    auto info = package::fetch_and_cache_latest(env);
    if (!info) return std::unexpected(std::move(info.error()));
    return package::serialize_version_info(*info);
}

CommandResult install(const CommandEnv& env, std::span<const std::string> args) {
    return as_text(package::download_and_install_ea(env, args[0], args[1], args[2]));
}

}  // namespace

std::span<const CommandSpec> native_commands() {
    // This function-local static is built once, on the first call. The span returned refers to it
    // for the rest of the program.
    static const std::array<CommandSpec, 4> table{{
        {"scan_mt5", kNoKeys, scan},
        {"uninstall_ea", kUninstallKeys, uninstall},
        {"fetch_and_cache_latest", kNoKeys, fetch_latest},
        {"download_and_install_ea", kInstallKeys, install},
    }};
    return table;
}

}  // namespace vellomark
