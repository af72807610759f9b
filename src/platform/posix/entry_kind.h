/// @brief Whether a listed entry is a real folder, judged without following links.
#pragma once

#include <string>

namespace vellomark::platform::posix {

/// `d_type` as readdir reported it; only when the file system leaves it unknown is the
/// entry's own metadata read (lstat, so a link to a folder is no folder).
[[nodiscard]] bool is_folder_entry(unsigned char d_type, const std::string& path);

}  // namespace vellomark::platform::posix
