// A stand-in tray host for tests: org.kde.StatusNotifierWatcher on the session bus, on a thread of
// its own, that records the icons registered with it and reads them back over D-Bus.
#pragma once

#include <gio/gio.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "bus_service.h"

namespace vellomark::test {

class TrayWatcher {
  public:
    TrayWatcher();
    TrayWatcher(const TrayWatcher&) = delete;
    TrayWatcher& operator=(const TrayWatcher&) = delete;

    /// What the watcher has seen so far: {"items": [names], "item": {properties}, "menu": layout,
    /// "present": whether the last registered item is still on the bus}.
    [[nodiscard]] nlohmann::json seen();
    /// Reads the last registered item again (properties, menu, presence), on the watcher's thread.
    void refresh();
    /// Calls a method of the last item: on its StatusNotifierItem ("Activate") or its menu
    /// ("Event").
    void call(std::string method, GVariant* parameters, bool on_menu);

  private:
    void fetch(GDBusConnection* connection);

    std::mutex mutex_;
    nlohmann::json seen_ = {{"items", nlohmann::json::array()}};
    std::string last_item_;
    std::optional<BusService> service_;  // last: it calls into the members above
};

}  // namespace vellomark::test
