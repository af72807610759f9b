/// @brief The well-known base directories a page may ask for by name, from the user's folders.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vellomark::shell::services {

/// The user's folders as the system reports them (XDG folders, user folders, our own places).
struct UserFolders {
    std::string home;
    std::string config;                          ///< $XDG_CONFIG_HOME or ~/.config
    std::string data;                            ///< $XDG_DATA_HOME or ~/.local/share
    std::string cache;                           ///< $XDG_CACHE_HOME or ~/.cache
    std::string state;                           ///< $XDG_STATE_HOME or ~/.local/state
    std::optional<std::string> runtime;          ///< $XDG_RUNTIME_DIR
    std::optional<std::string> executable_home;  ///< $XDG_BIN_HOME or ~/.local/bin
    /// The user folders by name: "Desktop", "Document", "Download", "Audio", "Picture", "Public",
    /// "Template", "Video"; absent when the user has none.
    std::map<std::string, std::string, std::less<>> user;
    std::string resource;  ///< the folder of the running program
    std::optional<std::string> temp;
    /// Where the program looks for terminals: the Wine prefix's roaming application-data folder.
    std::optional<std::string> roaming;
    std::string identifier;  ///< the application's identifier, the name of its own folders
};

/// The folder `name` stands for ("AppData", "Desktop", "Roaming", "Temp", ...), or a clear error
/// for an unknown name or a folder this user does not have.
[[nodiscard]] std::expected<std::string, std::string> base_directory(const UserFolders& folders,
                                                                     std::string_view name);

}  // namespace vellomark::shell::services
