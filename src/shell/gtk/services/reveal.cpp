// Showing items in the file manager: org.freedesktop.FileManager1 over D-Bus, else their folder.
#include <memory>

#include "platform/fs.h"
#include "shell/glib_ptr.h"
#include "shell/gtk/services/gtk_services.h"
#include "shell/services/path_rules.h"

namespace vellomark::shell::services {
namespace {

// How long a file manager may take to answer, started on demand included.
constexpr int kFileManagerTimeoutMs = 5000;

using Done = std::function<void(std::expected<void, std::string>)>;

std::expected<std::string, std::string> file_uri(const std::string& path) {
    GError* raw = nullptr;
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, &raw));
    GErrorPtr error(raw);
    if (!uri)
        return std::unexpected("cannot reveal " + path + ": " +
                               error_text(error, "not a file name"));
    return std::string(uri.get());
}

// What the answer needs once the file manager has spoken: the folder to fall back on.
struct PendingReveal {
    std::string first_path;
    ShellApp& app;
    Done done;
};

// No file manager answers on the bus: its folder is the next best place.
void open_folder(PendingReveal& pending) {
    auto folder = file_uri(dirname(pending.first_path));
    if (!folder) return pending.done(std::unexpected(folder.error()));
    pending.done(pending.app.open_with_default_program(*folder));
}

void on_shown(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingReveal> pending(static_cast<PendingReveal*>(data));
    GError* raw = nullptr;
    const GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
    const GErrorPtr error(raw);
    if (!reply) return open_folder(*pending);
    pending->done({});
}

}  // namespace

void reveal_in_file_manager(const std::vector<std::string>& paths, ShellApp& app, Done done) {
    std::vector<std::string> uris;
    for (const auto& path : paths) {
        if (!platform::exists(path))
            return done(std::unexpected("cannot reveal " + path + ": no such file or folder"));
        auto uri = file_uri(path);
        if (!uri) return done(std::unexpected(uri.error()));
        uris.push_back(std::move(*uri));
    }
    auto pending =
        std::make_unique<PendingReveal>(PendingReveal{paths.front(), app, std::move(done)});
    // The session bus itself answers at once; the file manager may not, so it is asked without
    // waiting.
    GError* raw = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    GErrorPtr error(raw);
    if (!bus) return open_folder(*pending);
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const auto& uri : uris) g_variant_builder_add(&list, "s", uri.c_str());
    g_dbus_connection_call(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &list, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr, &on_shown, pending.release());
}

}  // namespace vellomark::shell::services
