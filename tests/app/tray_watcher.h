// A stand-in tray host for tests: org.kde.StatusNotifierWatcher on the session bus, on a thread of
// its own, that records the icons registered with it and reads them back over D-Bus.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "bus_service.h"

namespace vellomark::test {

class TrayWatcher {
  public:
    /// With `stall`, registrations are answered only when `answer_held` says so.
    explicit TrayWatcher(bool stall = false);
    void answer_held() { service_->answer_held(); }
    TrayWatcher(const TrayWatcher&) = delete;
    TrayWatcher& operator=(const TrayWatcher&) = delete;

    /// What the watcher has seen so far: {"items": [names], "item": {properties}, "menu": layout,
    /// "present": whether the last registered item is still on the bus, "live": how many of the
    /// items registered are still on it, "layout_updates": the revisions of the menus'
    /// LayoutUpdated signals}.
    [[nodiscard]] nlohmann::json seen();
    /// Reads the last registered item again (properties, menu, presence), on the watcher's thread.
    void refresh();
    /// Calls a method of the last item: on its StatusNotifierItem ("Activate") or its menu
    /// ("Event"). With a `key`, the answer (printed) or the error is kept in seen()["answers"].
    void call(std::string method, GVariant* parameters, bool on_menu, std::string key = {});

  private:
    void fetch(GDBusConnection* connection);

    std::mutex mutex_;
    nlohmann::json seen_ = {{"items", nlohmann::json::array()}};
    std::string last_item_;
    std::optional<BusService> service_;  // last: it calls into the members above
};

/// The page's calls about the tray in a test: "watch" starts a watcher (again: a new tray host;
/// {stall: true}: one that answers registrations only on "answer_held"),
/// "seen" answers what it has seen and asks again, "call" calls a method of the last item
/// ({method, menu?, id?, event?, events?: [[id, event]...], key?}); nothing for other names.
[[nodiscard]] std::optional<nlohmann::json> tray_hook(std::unique_ptr<TrayWatcher>& watcher,
                                                      std::string_view name,
                                                      const nlohmann::json& args);

}  // namespace vellomark::test
