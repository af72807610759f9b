/// @brief Where MetaTrader 5 keeps its user folders on Linux: inside its Wine prefix.
#pragma once

#include <optional>
#include <string>

namespace vellomark::platform::posix {

/// What the lookup starts from; an empty text counts as absent.
struct WineInputs {
    std::optional<std::string> wine_prefix;  ///< $WINEPREFIX
    std::optional<std::string> home;         ///< the user's home folder
    std::optional<std::string> user_name;    ///< the login name, as Wine names the user's folder
    /// `home` + "/.mt5" holds a Wine prefix (MetaTrader 5's own Linux installer makes it there).
    bool home_mt5_is_prefix = false;
};

/// `wine_prefix`, else `home` + "/.mt5" when it is a prefix, else `home` + "/.wine"; nothing
/// without any of them.
[[nodiscard]] std::optional<std::string> wine_prefix_folder(const WineInputs& inputs);

/// prefix + "/drive_c/users/<user name>/AppData/Roaming"; nothing without a user name or prefix.
[[nodiscard]] std::optional<std::string> wine_roaming_folder(const WineInputs& inputs);

/// prefix + "/drive_c/users/<user name>/Temp", where Wine points the user's %TEMP%: inside the
/// user's own prefix, so no other user shares it. Nothing without a user name or prefix.
[[nodiscard]] std::optional<std::string> wine_temp_folder(const WineInputs& inputs);

/// The inputs as this process finds them: the environment, the password database, ~/.mt5.
[[nodiscard]] WineInputs current_wine_inputs();

}  // namespace vellomark::platform::posix
