/// @brief The table of page-service commands granted to the local page and the remote manager
/// origin.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "permissions/catalog.h"
#include "url/glob_pattern.h"
#include "url/url_pattern.h"

namespace vellomark::permissions {

/// The page the shell serves from its own address for the embedded assets.
struct LocalOrigin {};
/// Pages whose URL passes the pattern compiled from `source`.
struct RemoteOrigin {
    std::string source;
    url::UrlPattern pattern;
};
using GrantOrigin = std::variant<LocalOrigin, RemoteOrigin>;

struct ServiceGrant {
    GrantOrigin origin;
    std::vector<url::GlobPattern> window_patterns{};
    std::vector<url::GlobPattern> webview_patterns{};
    std::optional<std::uint64_t> scope{};  ///< a key of `GrantedTable::command_scopes`
};

struct ServiceScope {
    std::vector<nlohmann::json> allowed{};
    std::vector<nlohmann::json> denied{};
};

using GrantMap = std::map<std::string, std::vector<ServiceGrant>, std::less<>>;

struct GrantedTable {
    /// Call name ("window.title") to its grants, local grant first, in the byte order of the names.
    GrantMap allowed{};
    GrantMap denied{};
    std::map<std::uint64_t, ServiceScope> command_scopes{};
    /// Service name ("opener") to the scope its commands read.
    std::map<std::string, ServiceScope, std::less<>> global_scopes{};
    /// Off: the application's own commands never go through the table.
    bool check_own_commands = false;
};

/// The label of the one window the grants name.
inline constexpr std::string_view kMainWindow = "main";

/// Grants every command that the default groups of the core set and of the opener reach, for
/// window "main", to the local page and to pages matching `remote_manager_url` + "/*"; the opener's
/// URL scope becomes its global scope. Fails when the remote pattern does not compile.
[[nodiscard]] std::expected<GrantedTable, std::string> build_granted_table(
    const PermissionCatalog& catalog, std::string_view remote_manager_url);

}  // namespace vellomark::permissions
