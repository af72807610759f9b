/// @brief The latest-package query: the portal's package information, with the package brought into
/// the cache.
#pragma once

#include <expected>
#include <string>

#include "common/byte_source.h"
#include "common/command_env.h"
#include "package/version_info.h"

namespace vellomark::package {

/// GET of env.portal_url + "/api/downloads/vellomark-ea/info", read while it arrives; when the
/// record names both a version and a package address, download_package runs (its outcome is
/// dropped). Answers the record as the portal gave it. Errors: "Failed to connect: {}",
/// "Failed to parse response: {}".
[[nodiscard]] std::expected<VersionInfo, std::string> fetch_and_cache_latest(const CommandEnv& env);

/// Reads the portal's answer body: "Failed to parse response: Failed to read JSON: {}", or
/// without the inner step when the stream timed out.
[[nodiscard]] std::expected<VersionInfo, std::string> read_latest_answer(ByteSource& body);

}  // namespace vellomark::package
