// What the page services learn from the system through GLib and WebKitGTK: folders, runtime
// version.
#include <unistd.h>

#include "platform/folders.h"
#include "platform/program_path.h"
#include "shell/gtk/services/gtk_services.h"
#include "shell/services/path_rules.h"

namespace vellomark::shell::services {

// Each folder comes from GLib's XDG lookups. runtime stays unset unless XDG_RUNTIME_DIR names a
// non-empty path. executable_home falls back to home plus "/.local/bin", so a home of /home/u
// gives /home/u/.local/bin.
UserFolders user_folders(std::string identifier) {
    UserFolders folders{
        .home = g_get_home_dir(),
        .config = g_get_user_config_dir(),
        .data = g_get_user_data_dir(),
        .cache = g_get_user_cache_dir(),
        .state = g_get_user_state_dir(),
    };
    // GLib answers the cache folder when XDG_RUNTIME_DIR is unset; that is no runtime folder.
    if (const char* runtime = g_getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        folders.runtime = runtime;
    }
    const char* bin = g_getenv("XDG_BIN_HOME");
    folders.executable_home =
        bin != nullptr && *bin != '\0' ? std::string(bin) : folders.home + "/.local/bin";
    const std::pair<const char*, GUserDirectory> user[] = {
        {"Desktop", G_USER_DIRECTORY_DESKTOP},    {"Document", G_USER_DIRECTORY_DOCUMENTS},
        {"Download", G_USER_DIRECTORY_DOWNLOAD},  {"Audio", G_USER_DIRECTORY_MUSIC},
        {"Picture", G_USER_DIRECTORY_PICTURES},   {"Public", G_USER_DIRECTORY_PUBLIC_SHARE},
        {"Template", G_USER_DIRECTORY_TEMPLATES}, {"Video", G_USER_DIRECTORY_VIDEOS},
    };
    for (const auto& [name, id] : user) {
        // GLib answers null for a special folder the user has not set up; that name is then left
        // out of the map rather than stored empty.
        if (const char* path = g_get_user_special_dir(id); path != nullptr)
            folders.user.emplace(name, path);
    }
    // resource is the folder that holds the running program; when that path cannot be found,
    // resource keeps its default.
    if (const auto program = platform::program_path()) folders.resource = dirname(*program);
    folders.temp = platform::temp_folder();
    folders.roaming = platform::roaming_app_data_folder();
    folders.identifier = std::move(identifier);
    return folders;
}

// Joins WebKitGTK's major, minor and micro numbers with dots: numbers a, b and c become "a.b.c".
std::string web_view_runtime_version() {
    return std::to_string(webkit_get_major_version()) + "." +
           std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
}

}  // namespace vellomark::shell::services
