/// @brief Installing a package version's EA and library files into a terminal's Experts folder.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "common/command_env.h"

namespace vellomark::package {

/// Makes sure terminal_path/MQL5/Experts exists, takes the package through download_package
/// and writes every ".ex5" and ".dll" entry of it straight into the Experts folder (the
/// archive's folders dropped). A same-named file that cannot be opened for writing stops the
/// command before anything of its entry is written. Each file reaches its name only whole,
/// checked and flushed to the disk: it is written to a new file beside it and renamed over it
/// (all of them at the end, or those before a failure at the failure), so a failure leaves the
/// earlier file of its own name as it was.
/// Answers "Installed v{version}: {names joined with ", "}". Errors: download_package's own,
/// "Failed to create Experts directory: {}", "Failed to open ZIP: {}", "Failed to read ZIP: {}",
/// "Failed to read entry: {}", "Failed to create {}: {}", "Failed to extract {}: {}",
/// "No EA files found in ZIP".
[[nodiscard]] std::expected<std::string, std::string> download_and_install_ea(
    const CommandEnv& env, std::string_view terminal_path, std::string_view download_url,
    std::string_view version);

}  // namespace vellomark::package
