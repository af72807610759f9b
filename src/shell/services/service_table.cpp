#include "shell/services/service_table.h"

#include "common/json_string.h"

namespace vellomark::shell::services {

void ServiceTable::add(std::string name, ServiceHandler handler) {
    handlers_.insert_or_assign(std::move(name), std::move(handler));
}

bool ServiceTable::contains(std::string_view name) const { return handlers_.contains(name); }

PageReply ServiceTable::run(const PageCall& call, ShellApp& app) const {
    const auto found = handlers_.find(call.name);
    if (found == handlers_.end()) {
        return {.ok = false,
                .json = json_string(call.name + " is not available in this application")};
    }
    const ServiceArgs args(call.name, call.payload, call.is_bytes);
    auto result = found->second(ServiceCall{.args = args,
                                            .window_label = call.window_label,
                                            .webview_label = call.webview_label,
                                            .app = app});
    if (!result) {
        return {.ok = false, .json = json_string(result.error())};
    }
    // ASCII escapes keep the answer plain JSON whatever the text holds.
    return {.ok = true,
            .json = result->dump(-1, ' ', true, nlohmann::json::error_handler_t::replace)};
}

}  // namespace vellomark::shell::services
