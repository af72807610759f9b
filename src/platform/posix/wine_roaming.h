/// @brief Where MetaTrader 5 keeps its roaming application data on Linux: inside its Wine prefix.
#pragma once

#include <optional>
#include <string>

namespace vellomark::platform::posix {

/// What the lookup starts from; an empty text counts as absent.
struct WineRoamingInputs {
    std::optional<std::string> wine_prefix;  ///< $WINEPREFIX
    std::optional<std::string> home;         ///< the user's home folder
    std::optional<std::string> user_name;    ///< the login name, as Wine names the user's folder
};

/// prefix + "/drive_c/users/<user name>/AppData/Roaming", the prefix being `wine_prefix` or
/// else `home` + "/.wine"; nothing without a user name, or without both prefix and home.
[[nodiscard]] std::optional<std::string> wine_roaming_folder(const WineRoamingInputs& inputs);

/// The inputs as this process finds them: the environment, then the password database.
[[nodiscard]] WineRoamingInputs current_wine_roaming_inputs();

}  // namespace vellomark::platform::posix
