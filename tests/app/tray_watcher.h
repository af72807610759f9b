// A stand-in tray host for tests: org.kde.StatusNotifierWatcher on the session bus, on a thread of
// its own, that records the icons registered with it and reads them back over D-Bus.
#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace vellomark::test {

/// A private session bus for one test run: started with the test, stopped with it.
class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;
    [[nodiscard]] bool running() const { return pid_ > 0; }

private:
    long pid_ = 0;
};

class TrayWatcher {
public:
    TrayWatcher();
    ~TrayWatcher();
    TrayWatcher(const TrayWatcher&) = delete;
    TrayWatcher& operator=(const TrayWatcher&) = delete;

    /// What the watcher has seen so far: {"items": [names], "item": {properties}, "menu": layout,
    /// "present": whether the last registered item is still on the bus}.
    [[nodiscard]] nlohmann::json seen();
    /// Reads the last registered item again (properties, menu, presence), on the watcher's thread.
    void refresh();
    /// Calls a method of the last item: on its StatusNotifierItem ("Activate") or its menu ("Event").
    void call(std::string method, GVariant* parameters, bool on_menu);

private:
    void run();
    void fetch();
    static void on_method(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

    std::mutex mutex_;
    std::condition_variable ready_cv_;
    bool ready_ = false;
    nlohmann::json seen_ = {{"items", nlohmann::json::array()}};
    std::string last_item_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::thread thread_;
};

}  // namespace vellomark::test
