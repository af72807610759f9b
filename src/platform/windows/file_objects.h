/// @brief The Windows file objects of fs.h made from handles, for the functions that open files
/// inside a held folder.
#pragma once

#include <memory>

#include "platform/fs.h"
#include "platform/windows/unique_handle.h"

namespace vellomark::platform::windows {

[[nodiscard]] std::unique_ptr<WritableFile> make_writable_file(UniqueHandle handle);
[[nodiscard]] std::unique_ptr<ReadableFile> make_readable_file(UniqueHandle handle);

}  // namespace vellomark::platform::windows
