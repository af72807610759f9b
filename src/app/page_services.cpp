#include "app/page_services.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "commands/arguments.h"
#include "commands/dispatch.h"

namespace vellomark {
namespace {

shell::PageReply ok_text(std::string_view text) { return {.ok = true, .json = json_string(text)}; }
shell::PageReply fail(std::string_view text) { return {.ok = false, .json = json_string(text)}; }

shell::PageReply open_url(const AppContext& context, const shell::PageCall& call,
                          shell::ShellApp& app) {
    const auto args = nlohmann::json::parse(call.payload, nullptr, false);
    const nlohmann::json* parsed = args.is_discarded() ? nullptr : &args;
    auto url = read_text_argument(parsed, call.name, "url");
    if (!url) {
        return fail(url.error());
    }
    // "with" is optional; when given it must name a program as text.
    std::optional<std::string> program;
    if (parsed != nullptr && args.is_object() && args.contains("with") && !args["with"].is_null()) {
        auto with = read_text_argument(parsed, call.name, "with");
        if (!with) {
            return fail(with.error());
        }
        program = std::move(*with);
    }
    if (auto allowed = context.authority->check_open_url(*url, program); !allowed) {
        return fail(allowed.error());
    }
    if (auto opened = app.open_with_default_program(*url); !opened) {
        return fail(opened.error());
    }
    return {.ok = true, .json = "null"};
}

}  // namespace

shell::PageReply run_page_service(const AppContext& context, const shell::PageCall& call,
                                  shell::ShellApp& app) {
    const auto& name = call.name;
    if (name == "app.name") return ok_text(context.package.name);
    if (name == "app.version") return ok_text(context.settings.version);
    if (name == "app.identifier") return ok_text(context.settings.identifier);
    if (name == "app.shell_version") return ok_text("1.0.0");
    if (name == "window.title") {
        auto* window = app.find_window(call.window_label);
        return window != nullptr ? ok_text(window->title()) : fail("window not found");
    }
    if (name == "opener.open_url") return open_url(context, call, app);
    // Granted but not offered by this shell: the program has one fixed window, no menu and no tray.
    return fail(name + " is not available in this application");
}

}  // namespace vellomark
