/// @brief The configuration record of the application, fixed at build time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellomark {

struct WindowSettings {
    std::string label;
    bool create_at_start = true;
    std::string url;  ///< the page, relative to the local origin
    std::string title;
    double width = 800;  ///< logical pixels
    double height = 600;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool visible = true;
    bool maximized = false;
    bool fullscreen = false;
    bool focus = true;
    bool transparent = false;
    bool shadow = true;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    bool drag_drop_enabled = true;
    bool incognito = false;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    bool javascript_enabled = true;
};

struct SecuritySettings {
    bool content_security_policy = false;  ///< none, for release and development builds alike
    bool freeze_prototype = false;
    bool asset_protocol_enabled = false;  ///< no files from disk, and no allowed paths
    bool isolation = false;
};

struct AppSettings {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowSettings> windows;
    SecuritySettings security;
    bool with_global_page_api = true;
    bool tray_icon = false;
    bool macos_private_api = false;
    bool gtk_app_id = false;
    std::string dev_url;        ///< parsed form of the development server's address
    std::string frontend_dist;  ///< the front-end folder, relative to the configuration's folder
    bool bundle_active = true;
    std::vector<std::string> bundle_icons;
};

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre;
    std::string build;
    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

struct PackageDetails {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

}  // namespace vellomark
