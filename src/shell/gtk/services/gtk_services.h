/// @brief The page services that ask GTK, GDK, WebKitGTK or GDBus, each role adding its table
/// entries.
#pragma once

#include "shell/gtk/services/window_host.h"
#include "shell/services/base_directories.h"
#include "shell/services/menu_services.h"
#include "shell/services/opener_services.h"
#include "shell/services/service_table.h"

namespace vellomark::shell::services {

/// The window's read-only queries (sizes, positions, states, title, theme, monitors, cursor) and
/// the internal maximize toggle.
void add_window_services(ServiceTable& table, const WindowHost& host);
/// The web-view list, position, size and the internal developer-tools toggle.
void add_webview_services(ServiceTable& table, const WindowHost& host);
class GtkMenus;
/// Tray icons over the desktop's StatusNotifierItem protocol; their menus act through `menus`.
void add_tray_services(ServiceTable& table, ResourceTable& resources, GtkMenus& menus,
                       EventBus& bus);

/// The user's folders from GLib and the system.
[[nodiscard]] UserFolders user_folders(std::string identifier);
/// The web-view runtime's version ("2.50.1").
[[nodiscard]] std::string web_view_runtime_version();
/// Shows the items in the file manager (org.freedesktop.FileManager1), else opens the first one's
/// folder; the window goes on while the file manager takes its time, and `done` hears the outcome.
void reveal_in_file_manager(const std::vector<std::string>& paths, ShellApp& app,
                            std::function<void(std::expected<void, std::string>)> done);

}  // namespace vellomark::shell::services
