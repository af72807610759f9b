#include "permissions/granted_table.h"

#include <array>

#include "permissions/group_expansion.h"

namespace vellomark::permissions {
namespace {

// Called once per command, so each command's grants own their own compiled patterns.
std::expected<std::vector<ServiceGrant>, std::string> grants_for_main(
    std::string_view remote_pattern) {
    // Each grant compiles patterns of its own, as a table read from settings would.
    auto local_window = url::GlobPattern::compile(kMainWindow);
    auto remote_window = url::GlobPattern::compile(kMainWindow);
    auto remote = url::UrlPattern::compile(remote_pattern);
    // All three compiles run before any is checked; the first failure is reported in the order
    // local window, remote window, URL.
    if (!local_window) return std::unexpected(local_window.error());
    if (!remote_window) return std::unexpected(remote_window.error());
    if (!remote) return std::unexpected(remote.error());
    std::vector<ServiceGrant> grants;
    // The local grant is pushed first, which keeps the local grant first in each vector.
    grants.push_back({.origin = LocalOrigin{}, .window_patterns = {std::move(*local_window)}});
    grants.push_back({.origin = RemoteOrigin{.source = std::string{remote_pattern},
                                             .pattern = std::move(*remote)},
                      .window_patterns = {std::move(*remote_window)}});
    return grants;
}

}  // namespace

std::expected<GrantedTable, std::string> build_granted_table(const PermissionCatalog& catalog,
                                                             std::string_view remote_manager_url) {
    // Core is expanded before opener. Both share one reach, so call names reached from both appear
    // once.
    constexpr std::array<std::string_view, 2> roots{kCoreSet, kOpenerService};
    auto reach = expand_default_groups(catalog, roots);
    if (!reach) return std::unexpected(reach.error());

    GrantedTable table;
    const auto remote_pattern = std::string{remote_manager_url} + "/*";
    auto grant_each = [&](const auto& commands,
                          GrantMap& into) -> std::expected<void, std::string> {
        for (const auto& command : commands) {
            auto grants = grants_for_main(remote_pattern);
            if (!grants) return std::unexpected(grants.error());
            // The reached names come from a set, so each key is new and emplace never drops
            // grants.
            into.emplace(command, std::move(*grants));
        }
        return {};
    };
    if (auto granted = grant_each(reach->allowed, table.allowed); !granted) {
        return std::unexpected(granted.error());
    }
    // Only a deny permission in a reached group would land here; none does.
    if (auto granted = grant_each(reach->denied, table.denied); !granted) {
        return std::unexpected(granted.error());
    }
    // With the catalog from build_permission_catalog, only the opener's URL permission carries an
    // allowed scope, so "opener" is the only key here.
    for (auto& [service, values] : reach->scopes) {
        table.global_scopes.emplace(service, ServiceScope{.allowed = std::move(values)});
    }
    table.check_own_commands = false;
    return table;
}

}  // namespace vellomark::permissions
