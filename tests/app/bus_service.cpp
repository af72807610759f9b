/*
 * Provides D-Bus helpers for tests. SessionBus starts a private session bus daemon and points
 * DBUS_SESSION_BUS_ADDRESS at it. BusService serves one object under a bus name on its own thread,
 * with its own GLib main context and connection. The constructor blocks until that thread has
 * connected, registered the object and requested the name. Work from other threads reaches the
 * service thread through post, which answer_held and the destructor use. Incoming calls either get
 * an empty reply at once or, with hold_calls, are kept until answer_held replies to all of them.
 */
#include "bus_service.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace vellomark::test {

SessionBus::SessionBus() {
    // The daemon writes its address, then its pid, one per line, and they are read in that order.
    FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    if (out == nullptr) return;
    char address[1024] = {};
    char pid[64] = {};
    const bool read =
        fgets(address, sizeof address, out) != nullptr && fgets(pid, sizeof pid, out) != nullptr;
    pclose(out);
    // If either line is missing, the environment is left as it was.
    if (!read) return;
    std::string text(address);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    setenv("DBUS_SESSION_BUS_ADDRESS", text.c_str(), 1);
    // "4321\n" gives 4321, because the newline stops the parse.
    pid_ = std::strtol(pid, nullptr, 10);
}

SessionBus::~SessionBus() {
    // A pid of 0 or less is never signalled.
    if (pid_ > 0) kill(static_cast<pid_t>(pid_), SIGTERM);
}

BusService::BusService(std::string name, std::string path, const char* xml, Method on_method,
                       bool hold_calls)
    : on_method_(std::move(on_method)), hold_calls_(hold_calls) {
    thread_ = std::thread([this, name, path, xml] { run(name, path, xml); });
    std::unique_lock lock(mutex_);
    // Waits until run sets ready_, so the object and name are set up, or the attempt has failed,
    // before the constructor returns.
    ready_cv_.wait(lock, [this] { return ready_; });
}

BusService::~BusService() {
    // The quit runs on the service thread; join then waits for run's cleanup to finish.
    post([this](GDBusConnection*) { g_main_loop_quit(loop_); });
    thread_.join();
}

void BusService::run(const std::string& name, const std::string& path, const char* xml) {
    context_ = g_main_context_new();
    // Made thread-default so the sync calls and the connection below attach to this context rather
    // than to the global one.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    // A connection of its own, so its calls and objects belong to this thread's context.
    std::unique_ptr<gchar, decltype(&g_free)> address(
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), &g_free);
    // With no address, connection_ stays null; the thread still signals ready and runs a loop with
    // nothing registered.
    connection_ =
        address
            ? g_dbus_connection_new_for_address_sync(
                  address.get(),
                  static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                  nullptr, nullptr, nullptr)
            : nullptr;
    if (connection_ != nullptr) {
        static const GDBusInterfaceVTable vtable{
            [](GDBusConnection*, const char* sender, const char*, const char*, const char* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self_ptr) {
                auto& self = *static_cast<BusService*>(self_ptr);
                // With hold_calls the invocation is kept; otherwise an empty reply goes out at
                // once. In both cases on_method_ then sees the call.
                if (self.hold_calls_) {
                    self.held_.push_back(invocation);  // the handler owns it until it answers
                } else {
                    g_dbus_method_invocation_return_value(invocation, nullptr);
                }
                self.on_method_(sender, method, parameters);
            },
            nullptr,
            nullptr,
            {}};
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
        g_dbus_connection_register_object(connection_, path.c_str(), info->interfaces[0], &vtable,
                                          this, nullptr, nullptr);
        g_dbus_node_info_unref(info);
        GVariant* owned = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", name.c_str(), 4u), nullptr, G_DBUS_CALL_FLAGS_NONE,
            -1, nullptr, nullptr);
        // The reply is only released; whether the name was granted is not checked.
        if (owned != nullptr) g_variant_unref(owned);
    }
    {
        std::lock_guard lock(mutex_);
        ready_ = true;
    }
    // ready_ is set under the lock, so the constructor's wait cannot miss it.
    ready_cv_.notify_all();
    g_main_loop_run(loop_);
    // Invocations still held when the loop ends are released without an answer.
    for (auto* invocation : held_) g_object_unref(invocation);
    if (connection_ != nullptr) {
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
}

void BusService::post(std::function<void(GDBusConnection*)> work) {
    struct Work {
        BusService* self;
        std::function<void(GDBusConnection*)> run;
    };
    // Work is allocated on the heap and taken over by the unique_ptr in the callback, so it is
    // freed after it runs on the service thread.
    g_main_context_invoke(
        context_,
        [](gpointer data) {
            std::unique_ptr<Work> job(static_cast<Work*>(data));
            job->run(job->self->connection_);
            return G_SOURCE_REMOVE;
        },
        new Work{this, std::move(work)});
}

}  // namespace vellomark::test

namespace vellomark::test {

void BusService::answer_held() {
    post([this](GDBusConnection*) {
        // exchange empties held_ before answering, so calls that arrive later wait for the next
        // answer_held.
        for (auto* invocation : std::exchange(held_, {})) {
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    });
}

}  // namespace vellomark::test
