/// @brief Where the running program's own file is.
#pragma once

#include <optional>
#include <string>

namespace vellomark::platform {

/// The native path of the running program's executable; nothing when the system cannot say.
[[nodiscard]] std::optional<std::string> program_path();

}  // namespace vellomark::platform
