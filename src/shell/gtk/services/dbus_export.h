/// @brief One object exported on a D-Bus connection from its interface's introspection text, and
/// unexported when its owner goes.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <memory>
#include <string>
#include <utility>

#include "shell/glib_ptr.h"

namespace vellomark::shell::services {

class DBusExport {
  public:
    DBusExport() = default;
    /// Exports the one interface `introspection` describes at `path`; `vtable` gets `data`.
    [[nodiscard]] static std::expected<DBusExport, std::string> create(
        GDBusConnection* connection, const char* path, const char* introspection,
        const GDBusInterfaceVTable& vtable, gpointer data) {
        GError* raw = nullptr;
        // The connection keeps its own reference to the interface's description.
        const std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> node(
            g_dbus_node_info_new_for_xml(introspection, &raw));
        if (!node) return std::unexpected(error_text(GErrorPtr(raw)));
        const guint id = g_dbus_connection_register_object(connection, path, node->interfaces[0],
                                                           &vtable, data, nullptr, &raw);
        if (id == 0) return std::unexpected(error_text(GErrorPtr(raw)));
        DBusExport exported;
        exported.connection_ = connection;
        exported.id_ = id;
        return exported;
    }
    ~DBusExport() { reset(); }
    DBusExport(DBusExport&& other) noexcept
        : connection_(other.connection_), id_(std::exchange(other.id_, 0)) {}
    DBusExport& operator=(DBusExport&& other) noexcept {
        if (this != &other) {
            reset();
            connection_ = other.connection_;
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }

  private:
    struct NodeInfoUnref {
        void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
    };
    void reset() {
        if (id_ != 0) g_dbus_connection_unregister_object(connection_, std::exchange(id_, 0));
    }

    GDBusConnection* connection_ = nullptr;  ///< outlives the export
    guint id_ = 0;
};

}  // namespace vellomark::shell::services
