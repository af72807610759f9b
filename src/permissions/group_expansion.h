/// @brief What permission groups reach: the commands they allow and the scopes they carry.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "permissions/catalog.h"

namespace vellomark::permissions {

struct GroupReach {
    /// Call names ("window.title"), in byte order.
    std::set<std::string, std::less<>> allowed;
    std::set<std::string, std::less<>> denied;
    /// Per service name, the allowed scope values of the reached permissions, in reach order.
    std::map<std::string, std::vector<nlohmann::json>, std::less<>> scopes;
};

/// Expands the default group of each named service. A member naming an unknown permission or
/// group is an error, as is a group that reaches itself.
[[nodiscard]] std::expected<GroupReach, std::string> expand_default_groups(
    const PermissionCatalog& catalog, std::span<const std::string_view> services);

}  // namespace vellomark::permissions
