#include "app/call_router.h"

#include "app/page_source.h"
#include "common/exception_text.h"

namespace vellomark {
namespace {

shell::PageReply reject(std::string_view text) { return {.ok = false, .json = json_string(text)}; }

/// What `body` answers; whatever it meets instead (an allocation failure, a library's exception)
/// ends the call with a text, never the program and its window.
template <class Body>
auto rejecting_exceptions(const Body& body) -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        return reject(current_exception_text());
    }
}

}  // namespace

shell::CallRoute CallRouter::route(const shell::PageCall& call, shell::ShellApp& app) const {
    // Every page call enters here, and a command's job runs on the command thread: both guarded.
    return rejecting_exceptions([&] { return route_unguarded(call, app); });
}

shell::CallRoute CallRouter::route_unguarded(const shell::PageCall& call,
                                             shell::ShellApp& app) const {
    const bool local = is_local_page(call.page_url);
    if (call.name.find('.') != std::string::npos) {
        const permissions::CallerOrigin origin =
            local ? permissions::CallerOrigin{permissions::LocalCaller{}}
                  : permissions::CallerOrigin{permissions::RemoteCaller{call.page_url}};
        if (auto granted = context_.authority->decide(call.name, call.window_label,
                                                      call.webview_label, origin);
            !granted) {
            return reject(granted.error());
        }
        return services_->run(call, app);
    }

    const shell::Caller caller{.window_label = call.window_label,
                               .served_from_local_origin = local,
                               .page_url = call.page_url};
    if (auto accepted = caller_check_.check(call.name, caller); !accepted) {
        return reject(accepted.error());
    }
    return shell::CommandJob(
        [this, command = CommandCall{
                   .name = call.name, .payload = call.payload, .is_bytes = call.is_bytes}] {
            return rejecting_exceptions([&] {
                auto reply = dispatch_command(commands_, env_, command);
                return shell::PageReply{.ok = reply.ok, .json = std::move(reply.json)};
            });
        });
}

}  // namespace vellomark
