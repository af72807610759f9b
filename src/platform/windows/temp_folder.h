/// @brief The temporary folder from whichever of the system's two functions is there, the choice
/// apart so that tests can hand in a stand-in for the one their system lacks.
#pragma once

#include <optional>
#include <string>

#include "platform/windows/missing_declarations.h"

namespace vellomark::platform::windows {

/// The temporary folder as `temp_path_2` reports it (GetTempPath2W, as looked up in kernel32),
/// or as GetTempPathW does when there is none; nothing when the function reports nothing.
[[nodiscard]] std::optional<std::string> temp_folder_from(GetTempPath2WFunction temp_path_2);

}  // namespace vellomark::platform::windows
