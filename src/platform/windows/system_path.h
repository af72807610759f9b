/// @brief The UTF-16 form of a native path as the file calls hand it to the system: a long path
/// in its verbatim form, so that it works whether or not the system has long paths enabled.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellomark::platform::windows {

/// Paths shorter than this stay as they are: the classic limit is 260 units with the NUL, and
/// CreateDirectoryW's 248, which leaves room for a file name.
inline constexpr std::size_t kClassicPathLimit = 248;

/// `native` in UTF-16 for a system call; nothing when it holds a NUL. A path of
/// `kClassicPathLimit` units or more is made full first, as the system would make it
/// (GetFullPathNameW: the current folder for a relative path, "/" as "\", "." and ".." taken
/// away), then given the verbatim prefix, which passes the path on without those steps. Device
/// and verbatim paths stay as they are.
[[nodiscard]] std::optional<std::wstring> system_path(std::string_view native);

/// The verbatim form of a full path: "\\?\" before a drive path, "\\?\UNC\" for a share's
/// "\\server\share"; anything else unchanged.
[[nodiscard]] std::wstring verbatim_form(std::wstring full);

}  // namespace vellomark::platform::windows
