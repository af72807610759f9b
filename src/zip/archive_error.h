/// @brief The reader's error texts, in the forms the user sees them.
#pragma once

#include <string>
#include <string_view>

namespace vellomark::zip {

inline constexpr std::string_view kFileNotFound = "specified file not found in archive";
inline constexpr std::string_view kInvalidPassword = "The password provided is incorrect";
inline constexpr std::string_view kInvalidChecksum = "Invalid checksum";
inline constexpr std::string_view kFailedToFill = "failed to fill whole buffer";

/// "invalid Zip archive: {}": a defect of the archive.
[[nodiscard]] std::string invalid_archive(std::string_view what);
/// "unsupported Zip archive: {}": something the reader does not support.
[[nodiscard]] std::string unsupported_archive(std::string_view what);
/// "i/o error: {}": the system's text, or kFailedToFill when a record is cut short.
[[nodiscard]] std::string io_error(std::string_view what);

}  // namespace vellomark::zip
