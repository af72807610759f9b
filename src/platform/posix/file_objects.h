/// @brief The POSIX file objects of fs.h made from descriptors, and the checks shared by the
/// functions that take a path and those that take a name inside an open folder.
#pragma once

#include <sys/types.h>

#include <expected>
#include <memory>
#include <string>

#include "platform/fs.h"
#include "platform/posix/unique_fd.h"

namespace vellomark::platform::posix {

[[nodiscard]] std::unique_ptr<WritableFile> make_writable_file(UniqueFd fd);
[[nodiscard]] std::unique_ptr<ReadableFile> make_readable_file(UniqueFd fd);

/// `check_replaceable` for `name` relative to the folder `dir` (AT_FDCWD: `name` is a path).
[[nodiscard]] std::expected<void, std::string> check_replaceable_at(int dir, const char* name);

/// 0 for a regular file; else what reading it answers: EISDIR for a folder, ESPIPE for a FIFO
/// or socket (no reading by position), EINVAL for a device or anything else.
[[nodiscard]] int not_regular_error(mode_t mode);

}  // namespace vellomark::platform::posix
