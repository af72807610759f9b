/// @brief The permission authority: decides each page-service call from the granted table.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "permissions/catalog.h"
#include "permissions/granted_table.h"

namespace vellomark::permissions {

/// The page the shell served from its own address for the embedded assets.
struct LocalCaller {};
/// Any other page, known by its full current URL.
struct RemoteCaller {
    std::string_view url;
};
using CallerOrigin = std::variant<LocalCaller, RemoteCaller>;

/// Holds the catalog and the granted table for the life of the process; read-only after
/// construction.
class PermissionAuthority {
  public:
    PermissionAuthority(PermissionCatalog catalog, GrantedTable table);

    /// The grants that let `command` (as the page sent it, "window.title") run for this caller, or
    /// "Command {} not allowed by ACL". A grant applies when its origin matches the caller (local
    /// to local; remote when the page URL passes its pattern) and its web-view patterns match
    /// `webview_label` or its window patterns match `window_label`. A matching denied grant
    /// refuses.
    [[nodiscard]] std::expected<std::vector<const ServiceGrant*>, std::string> decide(
        std::string_view command, std::string_view window_label, std::string_view webview_label,
        const CallerOrigin& caller) const;

    /// The opener's global scope test for one URL ("Not allowed to open url {}" [" with {}"]).
    /// With no opener scope in the table every URL is refused.
    [[nodiscard]] std::expected<void, std::string> check_open_url(
        std::string_view url, std::optional<std::string_view> program) const;

    /// The scope a service's commands read, if the table holds one.
    [[nodiscard]] const ServiceScope* global_scope(std::string_view service) const;

    /// Whether the application's own commands go through the table too (off).
    [[nodiscard]] bool checks_own_commands() const noexcept { return table_.check_own_commands; }

    [[nodiscard]] const PermissionCatalog& catalog() const noexcept { return catalog_; }
    [[nodiscard]] const GrantedTable& table() const noexcept { return table_; }

  private:
    PermissionCatalog catalog_;
    GrantedTable table_;
};

}  // namespace vellomark::permissions
