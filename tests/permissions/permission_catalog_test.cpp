/*
 * Checks the permission catalog that build_permission_catalog produces and the default-group
 * expansion over it. Each service maps identifiers to permissions that name at most one allowed or
 * denied command, plus a default group. The group's members are the service's own identifiers or
 * service:group references. expand_default_groups follows those references from the given root
 * services. It returns the commands reached, denials and scopes, or an error text. The tests fix
 * service order and counts, the allow-and-deny shape of each command, member order, the URL scope,
 * the 90 reached commands and the expansion errors.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "permissions/catalog.h"
#include "permissions/group_expansion.h"
#include "permissions/permission_names.h"

namespace vellomark::permissions {
namespace {

// Expected figures for one service: distinct commands named by its permissions, permissions in its
// manifest, members of its default group, and commands reached by expanding that group alone.
struct ServiceCounts {
    std::string_view service;
    std::size_t commands;
    std::size_t permissions;
    std::size_t members;
    std::size_t reached;  // commands its default group reaches
};

// The core set first, then the nine core services, the URL-opening service last.
constexpr ServiceCounts kCounts[] = {
    {"core", 0, 0, 9, 88},          {"core:app", 14, 28, 7, 7},
    {"core:event", 4, 8, 4, 4},     {"core:image", 5, 10, 5, 5},
    {"core:menu", 22, 44, 22, 22},  {"core:path", 8, 16, 8, 8},
    {"core:resources", 1, 2, 1, 1}, {"core:tray", 11, 22, 11, 11},
    {"core:webview", 18, 36, 4, 4}, {"core:window", 76, 152, 26, 26},
    {"opener", 3, 7, 3, 2},
};

// Collects the distinct commands named by any permission, allowed or denied, so a command named by
// both its allow and its deny permission counts once.
std::set<std::string> commands_of(const ServiceManifest& manifest) {
    std::set<std::string> commands;
    for (const auto& [id, p] : manifest.permissions) {
        commands.insert(p.allowed_commands.begin(), p.allowed_commands.end());
        commands.insert(p.denied_commands.begin(), p.denied_commands.end());
    }
    return commands;
}

class CatalogTest : public ::testing::Test {
  protected:
    PermissionCatalog catalog = build_permission_catalog();
};

TEST_F(CatalogTest, ServicesInByteOrderWithTheirCounts) {
    std::vector<std::string> names;
    // The services map iterates in byte order of its keys, so kCounts must be sorted that way:
    // core comes before core:app because a prefix sorts first, and opener comes after every core:
    // name.
    for (const auto& [name, manifest] : catalog.services) names.push_back(name);
    std::vector<std::string> expected;
    for (const auto& c : kCounts) expected.emplace_back(c.service);
    ASSERT_EQ(names, expected);

    std::size_t commands = 0;
    std::size_t permissions = 0;
    for (const auto& c : kCounts) {
        SCOPED_TRACE(c.service);
        const auto& manifest = catalog.services.at(std::string{c.service});
        EXPECT_EQ(commands_of(manifest).size(), c.commands);
        EXPECT_EQ(manifest.permissions.size(), c.permissions);
        ASSERT_TRUE(manifest.default_group);
        EXPECT_EQ(manifest.default_group->members.size(), c.members);
        std::string_view one[] = {c.service};
        // Expands one service's group on its own. For core this reaches 7+4+5+22+8+1+11+4+26 = 88,
        // because its members are the nine core groups.
        auto reach = expand_default_groups(catalog, one);
        ASSERT_TRUE(reach) << reach.error();
        EXPECT_EQ(reach->allowed.size(), c.reached);
        commands += commands_of(manifest).size();
        permissions += manifest.permissions.size();
    }
    // Each command has its allow and its deny permission; the only others name no command (the
    // URL scope).
    std::size_t naming_none = 0;
    // Permissions naming no command are counted separately, since they add to the permission total
    // without adding a command.
    for (const auto& [name, manifest] : catalog.services) {
        for (const auto& [id, p] : manifest.permissions) {
            if (p.allowed_commands.empty() && p.denied_commands.empty()) ++naming_none;
        }
    }
    // For example, opener has 3 commands and 7 permissions, 2*3 + 1, and core:window has 76
    // commands and 152 permissions; summed over all services, only the URL-scope permission is
    // extra.
    EXPECT_EQ(permissions, 2 * commands + naming_none);
}

TEST_F(CatalogTest, EveryCommandHasOneAllowAndOneDenyPermission) {
    for (const auto& [service, manifest] : catalog.services) {
        std::map<std::string, int> allows;
        std::map<std::string, int> denies;
        for (const auto& [id, p] : manifest.permissions) {
            SCOPED_TRACE(service + " " + id);
            // The map key and the identifier stored inside the permission must agree.
            EXPECT_EQ(id, p.identifier);
            EXPECT_LE(p.allowed_commands.size() + p.denied_commands.size(), 1u);
            for (const auto& command : p.allowed_commands) {
                // A command must sit under the identifier its name gives, for example set_title
                // under allow-set-title.
                EXPECT_EQ(id, allow_identifier(command));
                ++allows[command];
            }
            for (const auto& command : p.denied_commands) {
                EXPECT_EQ(id, deny_identifier(command));
                ++denies[command];
            }
            // No permission in the catalog uses a description, a denied scope, platforms or a
            // version.
            EXPECT_FALSE(p.description);
            EXPECT_FALSE(p.denied_scope);
            EXPECT_FALSE(p.platforms);
            EXPECT_FALSE(p.version);
            // Only the default-URLs permission may carry an allowed scope and name no command;
            // every other permission names exactly one.
            if (id != kDefaultUrlsPermission) {
                EXPECT_FALSE(p.allowed_scope);
                EXPECT_EQ(p.allowed_commands.size() + p.denied_commands.size(), 1u);
            }
        }
        for (const auto& command : commands_of(manifest)) {
            SCOPED_TRACE(service + " " + command);
            // Exactly one allow and one deny permission per command, counted across the whole
            // service.
            EXPECT_EQ(allows[command], 1);
            EXPECT_EQ(denies[command], 1);
            EXPECT_EQ(command.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string::npos);
        }
    }
}

TEST_F(CatalogTest, AllowPermissionsSortBeforeDenyPermissions) {
    for (const auto& [service, manifest] : catalog.services) {
        bool seen_deny = false;
        for (const auto& [id, p] : manifest.permissions) {
            // Permissions iterate in identifier order, where allow- sorts before deny-, so once a
            // deny- identifier has been seen no allow- identifier may follow; any other prefix
            // fails the test.
            bool deny = id.starts_with("deny-");
            EXPECT_TRUE(deny || id.starts_with("allow-")) << id;
            EXPECT_FALSE(seen_deny && !deny) << service << " " << id;
            seen_deny = seen_deny || deny;
        }
    }
}

TEST_F(CatalogTest, GroupsNameNoDenyPermissionAndNoOtherShapeIsUsed) {
    for (const auto& [service, manifest] : catalog.services) {
        SCOPED_TRACE(service);
        EXPECT_TRUE(manifest.named_groups.empty());
        EXPECT_FALSE(manifest.global_scope_schema);
        EXPECT_EQ(manifest.default_group->identifier, kDefaultGroup);
        EXPECT_EQ(manifest.default_group->description, "");
        for (const auto& member : manifest.default_group->members) {
            EXPECT_FALSE(member.starts_with("deny-")) << member;
            // A member without a colon is one of the service's own permissions and must exist in
            // its manifest; members with a colon refer to another group and are left to the
            // expansion tests.
            if (member.find(':') == std::string::npos) {
                EXPECT_TRUE(manifest.permissions.contains(member)) << member;
            }
        }
    }
}

TEST_F(CatalogTest, CoreSetGathersTheNineCoreDefaultGroupsInOrder) {
    const auto& core = catalog.services.at("core");
    // core has no permissions of its own; its group only refers to the nine core services' default
    // groups, in this order.
    EXPECT_TRUE(core.permissions.empty());
    EXPECT_EQ(core.default_group->members,
              (std::vector<std::string>{
                  "core:path:default", "core:event:default", "core:window:default",
                  "core:webview:default", "core:app:default", "core:image:default",
                  "core:resources:default", "core:menu:default", "core:tray:default"}));
}

// Every service's default group, member by member, in the order of its group list.
TEST_F(CatalogTest, MemberOrdersFollowTheGroupLists) {
    // Comparing whole vectors makes the order of members part of the check. opener's third member
    // names no command, which is why its 3 members reach only 2 commands.
    const struct {
        std::string_view service;
        std::vector<std::string> members;
    } kGroups[] = {
        {"core:app",
         {"allow-version", "allow-name", "allow-shell-version", "allow-identifier",
          "allow-bundle-type", "allow-register-listener", "allow-remove-listener"}},
        {"core:event", {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
        {"core:image",
         {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
        {"core:menu",
         {"allow-new",
          "allow-append",
          "allow-prepend",
          "allow-insert",
          "allow-remove",
          "allow-remove-at",
          "allow-items",
          "allow-get",
          "allow-popup",
          "allow-create-default",
          "allow-set-as-app-menu",
          "allow-set-as-window-menu",
          "allow-text",
          "allow-set-text",
          "allow-is-enabled",
          "allow-set-enabled",
          "allow-set-accelerator",
          "allow-set-as-macos-window-menu",
          "allow-set-as-macos-help-menu",
          "allow-is-checked",
          "allow-set-checked",
          "allow-set-icon"}},
        {"core:path",
         {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
          "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"}},
        {"core:resources", {"allow-close"}},
        {"core:tray",
         {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
          "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
          "allow-set-icon-as-template", "allow-set-show-menu-on-left-click"}},
        {"core:webview",
         {"allow-list", "allow-position", "allow-size", "allow-internal-toggle-devtools"}},
        {"core:window",
         {"allow-list",
          "allow-scale-factor",
          "allow-inner-position",
          "allow-outer-position",
          "allow-inner-size",
          "allow-outer-size",
          "allow-is-fullscreen",
          "allow-is-minimized",
          "allow-is-maximized",
          "allow-is-focused",
          "allow-is-decorated",
          "allow-is-resizable",
          "allow-is-maximizable",
          "allow-is-minimizable",
          "allow-is-closable",
          "allow-is-visible",
          "allow-is-enabled",
          "allow-title",
          "allow-current-monitor",
          "allow-primary-monitor",
          "allow-monitor-from-point",
          "allow-available-monitors",
          "allow-cursor-position",
          "allow-theme",
          "allow-is-always-on-top",
          "allow-internal-toggle-maximize"}},
        {"opener", {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
    };
    for (const auto& group : kGroups) {
        SCOPED_TRACE(group.service);
        const auto& manifest = catalog.services.at(std::string{group.service});
        ASSERT_TRUE(manifest.default_group);
        EXPECT_EQ(manifest.default_group->members, group.members);
    }
}

TEST_F(CatalogTest, UrlScopePermissionNamesNoCommandAndListsFourPatterns) {
    const auto& scope =
        catalog.services.at("opener").permissions.at(std::string{kDefaultUrlsPermission});
    EXPECT_TRUE(scope.allowed_commands.empty());
    EXPECT_TRUE(scope.denied_commands.empty());
    ASSERT_TRUE(scope.allowed_scope);
    // Converting to JSON compares the four patterns in order, one url entry each.
    EXPECT_EQ(nlohmann::json(*scope.allowed_scope),
              nlohmann::json::parse(R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},
                                        {"url":"https://*"}])"));
}

TEST_F(CatalogTest, CoreSetAndOpenerReachExactlyTheGrantedCommands) {
    std::string_view roots[] = {"core", "opener"};
    auto reach = expand_default_groups(catalog, roots);
    ASSERT_TRUE(reach) << reach.error();
    // 90 = the 88 commands reached through core plus opener.open_url and
    // opener.reveal_item_in_dir.
    EXPECT_EQ(reach->allowed.size(), 90u);
    EXPECT_TRUE(reach->denied.empty());
    EXPECT_TRUE(reach->allowed.contains("window.title"));
    EXPECT_TRUE(reach->allowed.contains("app.name"));
    EXPECT_TRUE(reach->allowed.contains("opener.open_url"));
    EXPECT_TRUE(reach->allowed.contains("resources.close"));
    EXPECT_FALSE(reach->allowed.contains("window.set_title"));
    // These three are catalogued, but no reached group lists them; window.toggle_maximize is
    // distinct from internal_toggle_maximize, which core:window's group does list.
    EXPECT_FALSE(reach->allowed.contains("window.toggle_maximize"));
    EXPECT_FALSE(reach->allowed.contains("opener.open_path"));
    ASSERT_EQ(reach->scopes.size(), 1u);
    // The opener is the only service whose reached permissions carry a scope, and that scope is
    // the four-pattern default.
    EXPECT_EQ(reach->scopes.at("opener"), default_url_scope());

    // Every command reached is one the catalog allows somewhere, and every command the catalog
    // allows is reached or not: nothing is reached from outside it.
    std::set<std::string> allowed_somewhere;
    for (const auto& [service, manifest] : catalog.services) {
        for (const auto& [id, p] : manifest.permissions) {
            for (const auto& command : p.allowed_commands) {
                allowed_somewhere.insert(call_name(service, command));
            }
        }
    }
    for (const auto& name : reach->allowed) EXPECT_TRUE(allowed_somewhere.contains(name)) << name;
    // Strictly fewer commands are reached than are allowed somewhere, for example core:window
    // allows 76 commands but reaches 26.
    EXPECT_LT(reach->allowed.size(), allowed_somewhere.size());
}

TEST(GroupExpansion, UnknownMembersAndLoopsAreErrors) {
    PermissionCatalog catalog;
    auto group = [](std::vector<std::string> members) {
        return PermissionGroup{
            .identifier = "default", .description = {}, .members = std::move(members)};
    };
    // A hand-built catalog: a and b refer to each other, c lists a permission it lacks, d refers
    // to a service that does not exist, and e is missing altogether.
    catalog.services["a"].default_group = group({"b:default"});
    catalog.services["b"].default_group = group({"a:default"});
    catalog.services["c"].default_group = group({"allow-missing"});
    catalog.services["d"].default_group = group({"nowhere:default"});

    struct Case {
        std::string_view root;
        std::string_view error;
    };
    // From a, expansion goes to b:default and back to a:default, which is reported as a reaching
    // itself; a missing root e is reported in the same form as an unknown reference.
    for (auto [root, error] : {Case{"a", "Permission group a:default reaches itself"},
                               Case{"c", "Unknown permission c:allow-missing"},
                               Case{"d", "Unknown service in nowhere:default"},
                               Case{"e", "Unknown service in e:default"}}) {
        std::string_view roots[] = {root};
        auto reach = expand_default_groups(catalog, roots);
        ASSERT_FALSE(reach) << root;
        EXPECT_EQ(reach.error(), error);
    }
}

TEST(PermissionNames, IdentifiersAndCallNames) {
    // Identifiers replace underscores with dashes and add an allow- or deny- prefix; call names
    // drop a leading core: and join service and command with a dot.
    EXPECT_EQ(allow_identifier("set_title"), "allow-set-title");
    EXPECT_EQ(deny_identifier("reveal_item_in_dir"), "deny-reveal-item-in-dir");
    EXPECT_EQ(call_name("core:window", "set_title"), "window.set_title");
    EXPECT_EQ(call_name("opener", "open_url"), "opener.open_url");
}

}  // namespace
}  // namespace vellomark::permissions
