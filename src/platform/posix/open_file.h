/// @brief open(2) for the file functions: NUL-safe, retried on EINTR, errors as the system's text.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/posix/unique_fd.h"

namespace vellomark::platform::posix {

/// Opens `path` with `flags` (O_CLOEXEC is added) and `mode` for a new file.
[[nodiscard]] std::expected<UniqueFd, std::string> open_file(std::string_view path, int flags,
                                                             unsigned mode = 0);
/// Opens an existing regular file for reading without waiting on it: a folder is refused with
/// the system's EISDIR text, a FIFO or socket with ESPIPE's, any other kind with EINVAL's. The
/// kind is judged before the file is opened (following links), and again on the open handle.
[[nodiscard]] std::expected<UniqueFd, std::string> open_regular_for_reading(std::string_view path);

}  // namespace vellomark::platform::posix
