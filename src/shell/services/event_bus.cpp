/*
 * Holds page-registered listeners in one list and delivers emitted events to them. For each
 * matching listener, emit builds a script that calls that listener's page callback and passes it
 * to the runner given by set_runner. Listen hands out ids from one counter shared by both
 * audiences, starting at 1 and rising by one per listener. Unlisten needs the same audience, event
 * and id.
 */
#include "shell/services/event_bus.h"

#include <algorithm>

namespace vellomark::shell::services {

std::expected<void, std::string> check_event_name(std::string_view event) {
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '/' || c == ':' || c == '_';
    };
    if (event.empty() || !std::all_of(event.begin(), event.end(), allowed)) {
        return std::unexpected(
            "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
    }
    return {};
}

std::expected<std::uint32_t, std::string> EventBus::listen(Audience audience,
                                                           std::string_view event,
                                                           std::optional<std::string> target,
                                                           std::uint64_t handler) {
    if (auto checked = check_event_name(event); !checked) return std::unexpected(checked.error());
    const auto id = next_id_++;
    listeners_.push_back(Listener{audience, std::string(event), std::move(target), handler, id});
    return id;
}

bool EventBus::unlisten(Audience audience, std::string_view event, std::uint32_t id) {
    return std::erase_if(listeners_, [&](const Listener& l) {
               return l.audience == audience && l.event == event && l.id == id;
           }) > 0;
}

std::expected<void, std::string> EventBus::emit(Audience audience, std::string_view event,
                                                const nlohmann::json& payload,
                                                std::optional<std::string_view> target) {
    if (auto checked = check_event_name(event); !checked) return std::unexpected(checked.error());
    // Without a runner, a valid event is dropped but still reported as sent; the name is checked
    // before this.
    if (!runner_) return {};
    // Copied first: a callback may register or remove listeners before the scripts run.
    std::vector<std::string> scripts;
    for (const auto& l : listeners_) {
        if (l.audience != audience || l.event != event) continue;
        // A listener without a target hears every emit, and an emit without a target reaches every
        // listener, targeted or not.
        if (target && l.target && *l.target != *target) continue;
        // For handler 7 and listener 3 the script calls
        // runCallback(7,{"event":...,"id":3,"payload":...}), and it does nothing when the page
        // global is absent.
        const nlohmann::json message{{"event", l.event}, {"id", l.id}, {"payload", payload}};
        // ASCII escapes: the JSON then stands in the script as a plain object literal.
        scripts.push_back("(function(){var g=window.__VELLOMARK__;if(g)g.core.runCallback(" +
                          std::to_string(l.handler) + "," +
                          message.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) +
                          ");})();");
    }
    for (const auto& script : scripts) runner_(script);
    return {};
}

}  // namespace vellomark::shell::services
