/// @brief The catalog of every permission that exists for the shell's page services, and its
/// groups.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vellomark::permissions {

/// Members name a permission of the same service by identifier, or (in the core set) another
/// service's group as "<service>:<group>".
struct PermissionGroup {
    std::string identifier{};
    std::string description{};
    std::vector<std::string> members{};
};

/// Commands are named bare ("set_title"), within the service that owns the permission.
struct ServicePermission {
    std::string identifier{};
    std::vector<std::string> allowed_commands{};
    std::vector<std::string> denied_commands{};
    std::optional<std::string> description{};
    std::optional<std::vector<nlohmann::json>> allowed_scope{};
    std::optional<std::vector<nlohmann::json>> denied_scope{};
    std::optional<std::vector<std::string>> platforms{};
    std::optional<std::uint32_t> version{};
};

struct ServiceManifest {
    std::optional<PermissionGroup> default_group{};
    std::optional<nlohmann::json> global_scope_schema{};
    std::map<std::string, ServicePermission, std::less<>> permissions{};
    std::map<std::string, PermissionGroup, std::less<>> named_groups{};
};

/// Service entries in the byte order of their names ("core", "core:app", ..., "opener").
struct PermissionCatalog {
    std::map<std::string, ServiceManifest, std::less<>> services{};
};

/// Name of the core set, whose default group gathers the nine core services' default groups.
inline constexpr std::string_view kCoreSet = "core";
/// Name of the URL-opening service, also the key of its global scope in the granted table.
inline constexpr std::string_view kOpenerService = "opener";
/// Identifier of every default group.
inline constexpr std::string_view kDefaultGroup = "default";
/// The opener's URL scope permission (no command, only the allowed URL patterns).
inline constexpr std::string_view kDefaultUrlsPermission = "allow-default-urls";

[[nodiscard]] PermissionCatalog build_permission_catalog();

/// The four `{"url": pattern}` objects that the opener may open: mail, telephone and both web
/// schemes.
[[nodiscard]] std::vector<nlohmann::json> default_url_scope();

}  // namespace vellomark::permissions
