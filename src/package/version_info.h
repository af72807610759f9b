/// @brief The package-information record: read from the portal's JSON while it streams in, written
/// for the page.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "common/byte_source.h"

namespace vellomark::package {

/// The latest package as the portal describes it. Every field may be absent, which is not the
/// same as an empty text.
struct VersionInfo {
    std::optional<std::string> fileName{};
    std::optional<std::uint64_t> fileSize{};
    std::optional<std::string> version{};
    std::optional<std::string> downloadUrl{};

    bool operator==(const VersionInfo&) const = default;
};

/// Reads one record from `body` bit by bit while it arrives: a JSON object with any of the
/// keys "fileName", "fileSize", "version", "downloadUrl" (others are passed over), or an array of
/// exactly these four values. Nothing but white space may follow.
///
/// On failure, `text` is the reader's message with its position, "<message> at line L column C";
/// when the stream itself fails it is the stream's own text with the position, and `timed_out`
/// is the stream's flag (false for every failure of the JSON itself).
[[nodiscard]] std::expected<VersionInfo, StreamError> deserialize_version_info(ByteSource& body);

/// The record as compact JSON, the four keys always present and in the order above, an absent
/// field as null.
[[nodiscard]] std::string serialize_version_info(const VersionInfo& info);

}  // namespace vellomark::package
