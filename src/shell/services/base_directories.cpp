/*
 * Resolves a base-directory name to a path. The name must be one of the known names; it is then
 * looked up among the user's folders, and a missing or empty folder is an error.
 */
#include "shell/services/base_directories.h"

#include <array>
#include <utility>

namespace vellomark::shell::services {
namespace {

std::optional<std::string> app_folder(const std::string& base, const std::string& identifier,
                                      std::string_view below = {}) {
    // For config "/h/.config" and identifier "app" this gives "/h/.config/app"; AppLog adds
    // "/logs" after that.
    std::string path = base + "/" + identifier;
    if (!below.empty()) {
        // Appended, not "/" + ...: g++ 12 sees a false overlap in the latter.
        path += '/';
        path += below;
    }
    return path;
}

// Names with no case here (Audio, Desktop, Document, Download, Picture, Public, Template, Video)
// come from the user map. Data and LocalData give the same folder, and so do AppData and
// AppLocalData.
std::optional<std::string> find(const UserFolders& f, std::string_view name) {
    if (name == "Home") return f.home;
    if (name == "Config") return f.config;
    if (name == "Data" || name == "LocalData") return f.data;
    if (name == "Cache") return f.cache;
    if (name == "State") return f.state;
    if (name == "Runtime") return f.runtime;
    if (name == "Executable") return f.executable_home;
    if (name == "Font") return f.data + "/fonts";
    if (name == "Resource") return f.resource;
    if (name == "Temp") return f.temp;
    if (name == "Roaming") return f.roaming;
    if (name == "AppConfig") return app_folder(f.config, f.identifier);
    if (name == "AppData" || name == "AppLocalData") return app_folder(f.data, f.identifier);
    if (name == "AppCache") return app_folder(f.cache, f.identifier);
    if (name == "AppLog") return app_folder(f.data, f.identifier, "logs");
    if (const auto user = f.user.find(name); user != f.user.end()) return user->second;
    return std::nullopt;
}

// This list is the gate of base_directory: a name that is in the user map but not listed here,
// such as "Music", is refused as unknown.
constexpr std::array<std::string_view, 25> kNames{
    "Audio",        "Cache",    "Config", "Data",     "LocalData",  "Document",  "Download",
    "Picture",      "Public",   "Video",  "Resource", "Temp",       "AppConfig", "AppData",
    "AppLocalData", "AppCache", "AppLog", "Desktop",  "Executable", "Font",      "Home",
    "Runtime",      "Template", "State",  "Roaming"};

}  // namespace

std::expected<std::string, std::string> base_directory(const UserFolders& folders,
                                                       std::string_view name) {
    bool known = false;
    for (const auto candidate : kNames) known = known || candidate == name;
    if (!known) {
        return std::unexpected("unknown base directory `" + std::string(name) + "`");
    }
    auto path = find(folders, name);
    // An empty string counts as not set, the same as an absent optional.
    if (!path || path->empty()) {
        return std::unexpected("the base directory " + std::string(name) +
                               " is not set for this user");
    }
    return std::move(*path);
}

}  // namespace vellomark::shell::services
