/// @brief The event service (listen, unlisten, emit, emit_to) and the application's listeners.
#pragma once

#include "shell/services/event_bus.h"
#include "shell/services/service_table.h"

namespace vellomark::shell::services {

/// event.listen, event.unlisten, event.emit, event.emit_to.
void add_event_services(ServiceTable& table, EventBus& bus);

/// app.register_listener and app.remove_listener: application events (such as the window's close
/// request) reach the callbacks registered here.
void add_app_listener_services(ServiceTable& table, EventBus& bus);

}  // namespace vellomark::shell::services
