// Showing items in the file manager: org.freedesktop.FileManager1 over D-Bus, else their folder.
#include "platform/fs.h"
#include "shell/gtk/glib_ptr.h"
#include "shell/gtk/services/gtk_services.h"
#include "shell/services/path_rules.h"

namespace vellomark::shell::services {
namespace {

// How long a file manager may take to answer, started on demand included.
constexpr int kFileManagerTimeoutMs = 5000;

bool show_items(const std::vector<std::string>& uris) {
    GError* raw = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    GErrorPtr error(raw);
    if (!bus) return false;
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const auto& uri : uris) g_variant_builder_add(&list, "s", uri.c_str());
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &list, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr, &raw);
    error.reset(raw);
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
}

std::expected<std::string, std::string> file_uri(const std::string& path) {
    GError* raw = nullptr;
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, &raw));
    GErrorPtr error(raw);
    if (!uri)
        return std::unexpected("cannot reveal " + path + ": " +
                               (error ? error->message : "not a file name"));
    return std::string(uri.get());
}

}  // namespace

std::expected<void, std::string> reveal_in_file_manager(const std::vector<std::string>& paths,
                                                        ShellApp& app) {
    std::vector<std::string> uris;
    for (const auto& path : paths) {
        if (!platform::exists(path))
            return std::unexpected("cannot reveal " + path + ": no such file or folder");
        auto uri = file_uri(path);
        if (!uri) return std::unexpected(uri.error());
        uris.push_back(std::move(*uri));
    }
    if (show_items(uris)) return {};
    // No file manager answers on the bus: its folder is the next best place.
    auto folder = file_uri(dirname(paths.front()));
    if (!folder) return std::unexpected(folder.error());
    return app.open_with_default_program(*folder);
}

}  // namespace vellomark::shell::services
