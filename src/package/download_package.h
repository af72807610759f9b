/// @brief The package cache: one downloaded package per version text, kept under the temporary
/// folder.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "common/command_env.h"

namespace vellomark::package {

/// The path of the cached package "Vellomark-MT5-EA_v{version}.zip" in the folder
/// "vellomark-manager" of the temporary folder, downloaded from `download_url` when nothing is
/// there yet (whatever is there counts as the package). The cache folder is private to the user
/// (made so, or refused). A download reaches the cache name only whole: it is written to a new
/// file of an unguessable name beside it, flushed to the disk and renamed into place. Errors:
/// "Invalid version: {}", "Failed to create temp directory: {}", "Download failed: {}", "Failed to
/// read: {}", "Failed to create file: {}", "Failed to write: {}".
[[nodiscard]] std::expected<std::string, std::string> download_package(
    const CommandEnv& env, std::string_view download_url, std::string_view version);

}  // namespace vellomark::package
