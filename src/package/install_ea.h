/// @brief Installing a package version's EA and library files into a terminal's Experts folder.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "common/command_env.h"

namespace vellomark::package {

/// Makes sure terminal_path/MQL5/Experts exists, opens it once (a link in its place is refused
/// when the first file is written), takes the package through open_cached_package and writes
/// every ".ex5" and ".dll" entry of it into the Experts folder (the archive's folders dropped).
/// The installation is whole or nothing: each entry is written to a new file beside its
/// target and CRC-32 checked; only when all are, they are flushed to the disk together and put
/// in place, each in one step, and a failure there puts back what the earlier ones replaced.
/// On any failure the folder holds what it held before. A same-named file that cannot be
/// opened for writing stops the command before anything of its entry is written. A cached
/// package that the archive reader refuses is removed from the cache. Staging files that a
/// killed run left in the Experts folder are removed before the command answers.
/// Answers "Installed v{version}: {names joined with ", "}". Errors: download_package's own,
/// "Failed to create Experts directory: {}", "Failed to open ZIP: {}", "Failed to read ZIP: {}",
/// "Failed to read entry: {}", "Failed to create {}: {}", "Failed to extract {}: {}",
/// "No EA files found in ZIP".
[[nodiscard]] std::expected<std::string, std::string> download_and_install_ea(
    const CommandEnv& env, std::string_view terminal_path, std::string_view download_url,
    std::string_view version);

}  // namespace vellomark::package
