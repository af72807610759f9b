/// @brief The user's folders that the commands start from.
#pragma once

#include <optional>
#include <string>

namespace vellomark::platform {

/// The roaming application-data folder; nothing when the system cannot say.
[[nodiscard]] std::optional<std::string> roaming_app_data_folder();
/// The user's temporary folder as the system reports it; nothing when it cannot say.
[[nodiscard]] std::optional<std::string> temp_folder();

}  // namespace vellomark::platform
