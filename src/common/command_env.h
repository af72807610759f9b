/// @brief The surroundings a command runs in, passed in as one value.
#pragma once

#include <optional>
#include <string>

namespace vellomark {

struct CommandEnv {
    /// Replaces the roaming application-data folder; unset: ask the system.
    std::optional<std::string> roaming_folder;
    /// Replaces the temporary folder; unset: ask the system.
    std::optional<std::string> temp_folder;
    /// Origin of the download portal, without a trailing "/".
    std::string portal_url;
    /// PEM text of the trusted root certificates (the built-in set unless a test replaces it).
    std::string trusted_roots_pem;
};

}  // namespace vellomark
