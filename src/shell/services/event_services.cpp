/*
 * Turns event and app-listener service calls into EventBus calls. Each handler reads and checks
 * its arguments, returns the first argument error unchanged, and then listens, unlistens or emits.
 * The handlers keep a reference to the bus, so the bus has to outlive their use. Page listeners
 * take a target and app listeners do not, and the two unlisten services read the id under
 * different keys.
 */
#include "shell/services/event_services.h"

namespace vellomark::shell::services {
namespace {

// A target is a label, or an object that names one under "label"; absent means everyone.
std::expected<std::optional<std::string>, std::string> target_of(const ServiceArgs& args) {
    // Null gives everyone, and "main" or {label: "main"} gives "main". An object with no label or
    // a null label also gives everyone. Anything else, such as a number or {label: 5}, is refused.
    const auto& target = args.value("target");
    if (target.is_null()) return std::optional<std::string>{};
    if (target.is_string()) return std::optional<std::string>(target.get<std::string>());
    if (target.is_object()) {
        const auto label = target.find("label");
        if (label != target.end() && label->is_string()) {
            return std::optional<std::string>(label->get<std::string>());
        }
        if (label == target.end() || label->is_null()) return std::optional<std::string>{};
    }
    return std::unexpected(args.invalid("target", "expected a label or {kind, label}"));
}

std::expected<std::uint64_t, std::string> handler_of(const ServiceArgs& args) {
    const auto& handler = args.value("handler");
    // Only an unsigned JSON integer passes, so -1 or 1.5 is refused rather than converted.
    if (!handler.is_number_unsigned()) {
        return std::unexpected(args.invalid("handler", "expected a callback id"));
    }
    return handler.get<std::uint64_t>();
}

ServiceHandler listen_on(EventBus& bus, Audience audience, bool with_target) {
    return [&bus, audience, with_target](const ServiceCall& call) -> ServiceResult {
        auto event = call.args.text("event");
        if (!event) return std::unexpected(event.error());
        auto handler = handler_of(call.args);
        if (!handler) return std::unexpected(handler.error());
        std::optional<std::string> target;
        // For app listeners any target argument is ignored, not checked.
        if (with_target) {
            auto given = target_of(call.args);
            if (!given) return std::unexpected(given.error());
            target = std::move(*given);
        }
        auto id = bus.listen(audience, *event, std::move(target), *handler);
        if (!id) return std::unexpected(id.error());
        return *id;
    };
}

ServiceHandler unlisten_on(EventBus& bus, Audience audience, const char* id_key) {
    return [&bus, audience, id_key](const ServiceCall& call) -> ServiceResult {
        auto event = call.args.text("event");
        if (!event) return std::unexpected(event.error());
        auto id = call.args.u32(id_key);
        if (!id) return std::unexpected(id.error());
        // The false result is also dropped for an id that was never registered, so that call
        // answers null as well.
        bus.unlisten(audience, *event, *id);  // unlistening twice is no error
        return nullptr;
    };
}

}  // namespace

void add_event_services(ServiceTable& table, EventBus& bus) {
    table.add("event.listen", listen_on(bus, Audience::page, true));
    table.add("event.unlisten", unlisten_on(bus, Audience::page, "eventId"));
    table.add("event.emit", [&bus](const ServiceCall& call) -> ServiceResult {
        auto event = call.args.text("event");
        if (!event) return std::unexpected(event.error());
        // Without a target, this reaches every page listener of the event.
        if (auto sent = bus.emit(Audience::page, *event, call.args.value("payload")); !sent) {
            return std::unexpected(sent.error());
        }
        return nullptr;
    });
    table.add("event.emit_to", [&bus](const ServiceCall& call) -> ServiceResult {
        auto event = call.args.text("event");
        if (!event) return std::unexpected(event.error());
        auto target = target_of(call.args);
        if (!target) return std::unexpected(target.error());
        // A target that resolves to everyone, such as null or an object without a label, is
        // refused here, because emit_to needs a label.
        if (!*target) return std::unexpected(call.args.invalid("target", "expected a label"));
        if (auto sent = bus.emit(Audience::page, *event, call.args.value("payload"), **target);
            !sent) {
            return std::unexpected(sent.error());
        }
        return nullptr;
    });
}

void add_app_listener_services(ServiceTable& table, EventBus& bus) {
    table.add("app.register_listener", listen_on(bus, Audience::app, false));
    table.add("app.remove_listener", unlisten_on(bus, Audience::app, "id"));
}

}  // namespace vellomark::shell::services
