/// @brief The package cache: one downloaded package per version text, kept under the temporary
/// folder.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "common/command_env.h"
#include "platform/folder.h"

namespace vellomark::package {

/// The cached package and the cache folder it is in, held open: the installer reads (and, when
/// the archive reader refuses it, removes) the package through the folder that was checked.
struct CachedPackage {
    std::unique_ptr<platform::Folder> folder;
    std::string name;  ///< "Vellomark-MT5-EA_v{version}.zip"
    std::string path;  ///< the folder's path joined with `name`
};

/// The cached package "Vellomark-MT5-EA_v{version}.zip" in the folder "vellomark-manager" of the
/// temporary folder, downloaded from `download_url` when nothing is there yet (whatever is there
/// counts as the package). The cache folder is private to the user (made so, or refused), opened
/// once without following a link and checked on that handle; every later step is taken inside
/// it. A download reaches the cache name only whole: it is written to a new file of a staging
/// name beside it, flushed to the disk and renamed into place; staging files that a killed run
/// left in the folder are removed on each call. Errors: "Invalid version: {}", "Failed to create
/// temp directory: {}", "Download failed: {}", "Failed to read: {}", "Failed to create file: {}",
/// "Failed to write: {}".
[[nodiscard]] std::expected<CachedPackage, std::string> open_cached_package(
    const CommandEnv& env, std::string_view download_url, std::string_view version);

/// `open_cached_package`'s path alone.
[[nodiscard]] std::expected<std::string, std::string> download_package(
    const CommandEnv& env, std::string_view download_url, std::string_view version);

}  // namespace vellomark::package
