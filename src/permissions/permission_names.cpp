/*
 * Builds the text names of permissions and calls from service and command names, and the text that
 * refuses a command.
 */
#include "permissions/permission_names.h"

#include <algorithm>

namespace vellomark::permissions {
namespace {

std::string with_prefix(std::string_view prefix, std::string_view command) {
    std::string identifier{prefix};
    identifier += command;
    // This runs over the prefix as well, and the two prefixes have no underscores, so only the
    // command part changes.
    std::ranges::replace(identifier, '_', '-');
    return identifier;
}

}  // namespace

std::string allow_identifier(std::string_view command) { return with_prefix("allow-", command); }

std::string deny_identifier(std::string_view command) { return with_prefix("deny-", command); }

std::string call_name(std::string_view service, std::string_view command) {
    constexpr std::string_view core_prefix = "core:";
    // Only the leading "core:" is dropped: "core:window" becomes "window", and a service without
    // that prefix, such as "opener", is kept whole.
    if (service.starts_with(core_prefix)) service.remove_prefix(core_prefix.size());
    std::string name{service};
    name += '.';
    name += command;
    return name;
}

std::string not_allowed_by_acl(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace vellomark::permissions
