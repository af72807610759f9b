#include "commands/native_commands.h"

#include <array>
#include <string_view>
#include <vector>

#if HAVE_VM_MT5
#include "mt5/scan_mt5.h"
#include "mt5/terminal_json.h"
#include "mt5/uninstall_ea.h"
#endif
#if HAVE_VM_PACKAGE && __has_include("package/fetch_and_cache_latest.h")
#include "package/fetch_and_cache_latest.h"
#include "package/version_info.h"
#define VELLOMARK_HAVE_FETCH 1
#endif
#if HAVE_VM_PACKAGE && __has_include("package/install_ea.h")
#include "package/install_ea.h"
#define VELLOMARK_HAVE_INSTALL 1
#endif

namespace vellomark {
namespace {

[[maybe_unused]] constexpr std::array<std::string_view, 0> kNoKeys{};
[[maybe_unused]] constexpr std::array<std::string_view, 1> kUninstallKeys{"terminalPath"};
[[maybe_unused]] constexpr std::array<std::string_view, 3> kInstallKeys{"terminalPath", "downloadUrl",
                                                                         "version"};

// A success text travels as a JSON string.
[[maybe_unused]] CommandResult as_text(std::expected<std::string, std::string> result) {
    if (!result) return std::unexpected(std::move(result.error()));
    return json_string(*result);
}

std::vector<CommandSpec> make_table() {
    std::vector<CommandSpec> table;
#if HAVE_VM_MT5
    table.push_back({"scan_mt5", kNoKeys, [](const CommandEnv& env, std::span<const std::string>) -> CommandResult {
                         auto terminals = mt5::scan_mt5(env);
                         if (!terminals) return std::unexpected(std::move(terminals.error()));
                         return mt5::terminal_list_json(*terminals);
                     }});
    table.push_back({"uninstall_ea", kUninstallKeys,
                     [](const CommandEnv& env, std::span<const std::string> args) {
                         return as_text(mt5::uninstall_ea(env, args[0]));
                     }});
#endif
#if VELLOMARK_HAVE_FETCH
    table.push_back({"fetch_and_cache_latest", kNoKeys,
                     [](const CommandEnv& env, std::span<const std::string>) -> CommandResult {
                         auto info = package::fetch_and_cache_latest(env);
                         if (!info) return std::unexpected(std::move(info.error()));
                         return package::serialize_version_info(*info);
                     }});
#endif
#if VELLOMARK_HAVE_INSTALL
    table.push_back({"download_and_install_ea", kInstallKeys,
                     [](const CommandEnv& env, std::span<const std::string> args) {
                         return as_text(
                             package::download_and_install_ea(env, args[0], args[1], args[2]));
                     }});
#endif
    return table;
}

}  // namespace

std::span<const CommandSpec> native_commands() {
    static const std::vector<CommandSpec> table = make_table();
    return table;
}

}  // namespace vellomark
