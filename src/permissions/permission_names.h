/// @brief How services, commands and permissions are named, and the call name a page sends.
#pragma once

#include <string>
#include <string_view>

namespace vellomark::permissions {

/// "allow-" + the command with each underscore written as a hyphen: "set_title" ->
/// "allow-set-title".
[[nodiscard]] std::string allow_identifier(std::string_view command);
/// "deny-" + the command with each underscore written as a hyphen.
[[nodiscard]] std::string deny_identifier(std::string_view command);

/// The name a page calls a command by: the service's short name, a dot, the command.
/// "core:window" + "title" -> "window.title"; "opener" + "open_url" -> "opener.open_url".
[[nodiscard]] std::string call_name(std::string_view service, std::string_view command);

/// "Command " + name + " not allowed by ACL": the rejection of a refused caller or command.
[[nodiscard]] std::string not_allowed_by_acl(std::string_view command);

}  // namespace vellomark::permissions
