// D-Bus services that tests stand up on the session bus: one object under one well-known name,
// served on a thread of its own (the window's main thread may be blocked in a call to it).
#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

class BusService {
  public:
    /// Called on the service's thread for each method call; the call is answered with no value.
    using Method =
        std::function<void(const char* sender, const char* method, GVariant* parameters)>;

    /// Exports the first interface of `xml` at `path` and owns `name`; returns once it does. With
    /// `hold_calls`, calls are answered only when `answer_held` says so (a service that stalls).
    BusService(std::string name, std::string path, const char* xml, Method on_method,
               bool hold_calls = false);
    ~BusService();
    BusService(const BusService&) = delete;
    BusService& operator=(const BusService&) = delete;

    /// Runs `work` on the service's thread, with its connection, soon.
    void post(std::function<void(GDBusConnection*)> work);
    /// Answers the calls held so far, with no value.
    void answer_held();

  private:
    void run(const std::string& name, const std::string& path, const char* xml);

    Method on_method_;
    bool hold_calls_ = false;
    std::vector<GDBusMethodInvocation*> held_;  // on the service's thread only
    std::mutex mutex_;
    std::condition_variable ready_cv_;
    bool ready_ = false;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::thread thread_;
};

}  // namespace vellomark::test
