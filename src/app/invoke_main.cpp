// vellomark-invoke: calls the command dispatcher exactly as the local page would and prints the
// answer. A test harness, never shipped.

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatch.h"
#include "commands/native_commands.h"
#include "net/builtin_roots.h"
#include "platform/fs.h"

namespace {

constexpr std::string_view kUsage =
    "usage: vellomark-invoke [--appdata DIR] [--temp DIR] [--portal URL] [--ca-file PEM] COMMAND "
    "[ARGS-JSON]\n";

int usage_error(std::string_view message) {
    std::cerr << "vellomark-invoke: " << message << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    vellomark::CommandEnv env;
    env.portal_url = VELLOMARK_PORTAL_URL;
    env.trusted_roots_pem = std::string(vellomark::net::builtin_roots_pem());
    std::optional<std::string> command;
    std::optional<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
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

    const vellomark::CommandCall call{.name = *command, .payload = args.value_or("{}")};
    auto reply = vellomark::dispatch_command(vellomark::native_commands(), env, call);
    if (!reply) {
        reply = vellomark::Reply{
            .ok = false, .json = vellomark::json_string("Command " + *command + " not found")};
    }
    std::cout << reply->json << '\n';
    return reply->ok ? 0 : 1;
}
