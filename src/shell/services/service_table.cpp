/*
 * Keeps the page-service handlers by command name and routes each page call to one. A name added
 * with add_later becomes a LaterReply that builds its arguments when started and hands the handler
 * a callback feeding the page's sink; a name added with add is answered at once. Both paths turn
 * the handler's result into a PageReply through page_reply.
 */
#include "shell/services/service_table.h"

#include <memory>

#include "common/json_string.h"

namespace vellomark::shell::services {
namespace {

PageReply page_reply(const ServiceResult& result) {
    if (!result) {
        // A failure rejects with the error text encoded as a JSON string.
        return {.ok = false, .json = json_string(result.error())};
    }
    // ASCII escapes keep the answer plain JSON whatever the text holds.
    return {.ok = true,
            .json = result->dump(-1, ' ', true, nlohmann::json::error_handler_t::replace)};
}

}  // namespace

void ServiceTable::add(std::string name, ServiceHandler handler) {
    // Adding a name again replaces its handler.
    handlers_.insert_or_assign(std::move(name), std::move(handler));
}

void ServiceTable::add_later(std::string name, LaterServiceHandler handler) {
    later_handlers_.insert_or_assign(std::move(name), std::move(handler));
}

bool ServiceTable::contains(std::string_view name) const {
    return handlers_.contains(name) || later_handlers_.contains(name);
}

CallRoute ServiceTable::run(const PageCall& call, ShellApp& app) const {
    // The later table is searched first, so a name present in both maps is answered later.
    if (const auto later = later_handlers_.find(call.name); later != later_handlers_.end()) {
        // The call is copied into the closure, since it may start after run returns; the handler
        // and app are held by reference, so the table and the app must outlive it.
        return LaterReply([&handler = later->second, call, &app](ReplySink sink) {
            const ServiceArgs args(call.name, call.payload, call.is_bytes);
            handler(ServiceCall{.args = args,
                                .window_label = call.window_label,
                                .webview_label = call.webview_label,
                                .app = app},
                    [sink = std::move(sink)](ServiceResult result) { sink(page_reply(result)); });
        });
    }
    const auto found = handlers_.find(call.name);
    if (found == handlers_.end()) {
        return PageReply{.ok = false,
                         .json = json_string(call.name + " is not available in this application")};
    }
    const ServiceArgs args(call.name, call.payload, call.is_bytes);
    return page_reply(found->second(ServiceCall{.args = args,
                                                .window_label = call.window_label,
                                                .webview_label = call.webview_label,
                                                .app = app}));
}

}  // namespace vellomark::shell::services
