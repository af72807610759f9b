// vellomark-invoke: calls the command dispatcher exactly as the local page would and prints the
// answer. A test harness, never shipped.

#include <cstdio>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/dispatch.h"
#include "commands/native_commands.h"
#include "net/builtin_roots.h"
#include "platform/arguments.h"
#include "platform/fs.h"

namespace {

constexpr std::string_view kUsage =
    "usage: vellomark-invoke [--appdata DIR] [--temp DIR] [--portal URL] [--ca-file PEM] COMMAND "
    "[ARGS-JSON]\n";

// Exit code 2 marks a command-line mistake, kept apart from 1 for a command that ran and failed.
int usage_error(std::string_view message) {
    std::cerr << "vellomark-invoke: " << message << "\n" << kUsage;
    return 2;
}

/// Everything after the program's name, as native text (UTF-8; on Windows WTF-8).
int run(std::span<const std::string> argv) {
    // Defaults come from the build: the portal URL and the built-in roots; the folders stay unset
    // unless --appdata or --temp give them.
    const std::size_t argc = argv.size();
    vellomark::CommandEnv env;
    env.portal_url = VELLOMARK_PORTAL_URL;
    env.trusted_roots_pem = std::string(vellomark::net::builtin_roots_pem());
    std::optional<std::string> command;
    std::optional<std::string> args;
    for (std::size_t i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next argument as the option's value and advances i past it, so the loop does
        // not read it again; nullopt when the option is the last argument.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return argv[++i];
        };
        // Options count only before the command; after it, e.g. "--temp" is taken as the arguments
        // JSON or rejected as too many.
        if (!command &&
            (arg == "--appdata" || arg == "--temp" || arg == "--portal" || arg == "--ca-file")) {
            auto v = value();
            if (!v) return usage_error(std::string(arg) + " needs a value");
            if (arg == "--appdata") {
                env.roaming_folder = *v;
            } else if (arg == "--temp") {
                env.temp_folder = *v;
            } else if (arg == "--portal") {
                env.portal_url = *v;
            } else {
                // --ca-file replaces the built-in roots with the file's PEM text rather than
                // adding to them.
                auto pem = vellomark::platform::read_whole_file(*v);
                if (!pem) return usage_error("cannot read " + *v + ": " + pem.error());
                env.trusted_roots_pem = std::move(*pem);
            }
        } else if (!command && arg.starts_with("--")) {
            return usage_error("unknown option " + std::string(arg));
        } else if (!command) {
            command = std::string(arg);
        } else if (!args) {
            args = std::string(arg);
        } else {
            return usage_error("too many arguments");
        }
    }
    if (!command) {
        return usage_error("no command given");
    }

    // Without an arguments JSON the command gets the empty object "{}".
    const vellomark::CommandCall call{.name = *command, .payload = args.value_or("{}")};
    const auto reply = vellomark::dispatch_command(vellomark::native_commands(), env, call);
    std::cout << reply.json << '\n';
    // The reply's JSON is printed whether or not the command succeeded; only the exit code tells
    // them apart.
    return reply.ok ? 0 : 1;
}

}  // namespace

#ifdef _WIN32
// The command line as the system holds it, UTF-16: main's argv would be the ANSI code page's
// reading of it.
int wmain(int argc, wchar_t** argv) {
    return run(vellomark::platform::arguments_after_program(argc, argv));
}
#else
int main(int argc, char** argv) {
    return run(vellomark::platform::arguments_after_program(argc, argv));
}
#endif
