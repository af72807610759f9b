/// @brief Whether a folder is this user's alone: its owner and the access list that decides who
/// may write in it.
#pragma once

#include <windows.h>

#include <expected>
#include <string>
#include <string_view>

namespace vellomark::platform::windows {

/// True when `owner` is `user`, the system or the administrators (who may do anything anyway,
/// and own what an elevated run of the user made), and `dacl` lets nobody else write in the
/// folder: no allowing entry, inherited by what is made in it or not, gives another account
/// the right to add, change or delete entries, to delete or rename the folder, or to change its
/// owner or access list. The creator-owner entries stand for the owner. Entries that deny are
/// not weighed: a folder that needs them to be private is refused. No access list at all lets
/// everyone in.
[[nodiscard]] bool is_private(PSID owner, const ACL* dacl, PSID user);

/// Succeeds when the folder at `path` (not followed when it is a link or junction) is private
/// to the user this process runs as; else the system's text: access denied for a folder that is
/// not, "cannot access" for a link or junction.
[[nodiscard]] std::expected<void, std::string> check_private_folder(std::string_view path);

}  // namespace vellomark::platform::windows
