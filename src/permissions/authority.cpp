/*
 * Decides page-service calls from the granted table that PermissionAuthority holds. decide gathers
 * the grants stored under a command whose origin fits the caller and whose window or web-view
 * patterns fit the labels. It looks in the denied map first, then the allowed map, and refuses
 * when any denied grant applies or no allowed grant does. check_open_url tests one URL against the
 * opener's global scope.
 */
#include "permissions/authority.h"

#include <algorithm>

#include "permissions/permission_names.h"
#include "permissions/url_scope.h"

namespace vellomark::permissions {
namespace {

// A local grant fits only a local caller. A remote grant needs a remote caller whose URL passes
// its pattern. std::get cannot throw, since a GrantOrigin that is not LocalOrigin holds
// RemoteOrigin.
bool origin_matches(const GrantOrigin& origin, const CallerOrigin& caller) {
    if (std::holds_alternative<LocalOrigin>(origin)) {
        return std::holds_alternative<LocalCaller>(caller);
    }
    const auto* remote = std::get_if<RemoteCaller>(&caller);
    return remote != nullptr && std::get<RemoteOrigin>(origin).pattern.matches(remote->url);
}

// An empty pattern list fits no label, so a grant without web-view patterns must pass on its
// window patterns.
bool any_label_matches(const std::vector<url::GlobPattern>& patterns, std::string_view label) {
    return std::ranges::any_of(patterns,
                               [&](const url::GlobPattern& glob) { return glob.matches(label); });
}

// Returns pointers into the vectors of `grants`; they stay valid while that map is unchanged. A
// command with no entry gives an empty list.
std::vector<const ServiceGrant*> applying(const GrantMap& grants, std::string_view command,
                                          std::string_view window_label,
                                          std::string_view webview_label,
                                          const CallerOrigin& caller) {
    std::vector<const ServiceGrant*> kept;
    auto entry = grants.find(command);
    if (entry == grants.end()) return kept;
    for (const auto& grant : entry->second) {
        if (!origin_matches(grant.origin, caller)) continue;
        // Either label is enough: a grant for window "main" with no web-view patterns applies to
        // window label "main" whatever the web-view label is.
        if (any_label_matches(grant.webview_patterns, webview_label) ||
            any_label_matches(grant.window_patterns, window_label)) {
            kept.push_back(&grant);
        }
    }
    return kept;
}

}  // namespace

PermissionAuthority::PermissionAuthority(PermissionCatalog catalog, GrantedTable table)
    : catalog_{std::move(catalog)}, table_{std::move(table)} {}

std::expected<std::vector<const ServiceGrant*>, std::string> PermissionAuthority::decide(
    std::string_view command, std::string_view window_label, std::string_view webview_label,
    const CallerOrigin& caller) const {
    auto refusal = [&] { return std::unexpected(not_allowed_by_acl(command)); };
    // Denials are looked at first, so a denied grant that applies refuses the call even when
    // allowed grants would also apply.
    if (!applying(table_.denied, command, window_label, webview_label, caller).empty()) {
        return refusal();
    }
    auto kept = applying(table_.allowed, command, window_label, webview_label, caller);
    if (kept.empty()) return refusal();
    return kept;
}

std::expected<void, std::string> PermissionAuthority::check_open_url(
    std::string_view url, std::optional<std::string_view> program) const {
    const auto* scope = global_scope(kOpenerService);
    // With no opener entry an empty ServiceScope is tested instead, which has no allowed URL
    // patterns.
    if (scope == nullptr) return check_url_scope(ServiceScope{}, url, program);
    return check_url_scope(*scope, url, program);
}

const ServiceScope* PermissionAuthority::global_scope(std::string_view service) const {
    auto entry = table_.global_scopes.find(service);
    return entry == table_.global_scopes.end() ? nullptr : &entry->second;
}

}  // namespace vellomark::permissions
