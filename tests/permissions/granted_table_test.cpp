/*
 * Checks the table of granted commands that build_granted_table derives from the permission
 * catalog and a remote URL. The fixture builds the table before each test and stops the test if
 * the build returns an error. The tests compare the table's allowed entries with the default-group
 * expansion of the core set and the URL-opening service. They also check the two grants on each
 * entry and the single global scope, and show that a remote URL which cannot form a pattern makes
 * the build fail.
 */
#include "permissions/granted_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "permissions/catalog.h"
#include "permissions/group_expansion.h"

namespace vellomark::permissions {
namespace {

constexpr std::string_view kRemote = "https://manager.vellomark.com";

class GrantedTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto built = build_granted_table(catalog, kRemote);
        // A fatal failure here ends the test before its body runs, and the build's error text is
        // printed.
        ASSERT_TRUE(built) << built.error();
        table = std::move(*built);
    }
    PermissionCatalog catalog = build_permission_catalog();
    GrantedTable table;
};

TEST_F(GrantedTableTest, NinetyCommandsPerServiceAsTheGroupsReachThem) {
    ASSERT_EQ(table.allowed.size(), 90u);
    std::map<std::string, std::size_t> per_service;
    for (const auto& [name, grants] : table.allowed) {
        // The service is the text before the first dot, so window.title counts under window.
        per_service[name.substr(0, name.find('.'))]++;
    }
    // These counts add up to 7+4+5+22+2+8+1+11+4+26 = 90, the total asserted above.
    EXPECT_EQ(per_service, (std::map<std::string, std::size_t>{{"app", 7},
                                                               {"event", 4},
                                                               {"image", 5},
                                                               {"menu", 22},
                                                               {"opener", 2},
                                                               {"path", 8},
                                                               {"resources", 1},
                                                               {"tray", 11},
                                                               {"webview", 4},
                                                               {"window", 26}}));
    std::string_view roots[] = {"core", "opener"};
    auto reach = expand_default_groups(catalog, roots);
    ASSERT_TRUE(reach);
    auto name = table.allowed.begin();
    // Steps through the table and the expansion together, so the table must hold the same names in
    // the same order.
    for (const auto& expected : reach->allowed) EXPECT_EQ((name++)->first, expected);
    EXPECT_EQ(table.allowed.begin()->first, "app.bundle_type");
    EXPECT_EQ(table.allowed.rbegin()->first, "window.title");
}

TEST_F(GrantedTableTest, EachCommandHasALocalThenARemoteGrantForMain) {
    for (const auto& [name, grants] : table.allowed) {
        SCOPED_TRACE(name);
        // Position matters: index 0 is the local grant and index 1 is the remote one, and the
        // authority tests compare against these exact elements.
        ASSERT_EQ(grants.size(), 2u);
        EXPECT_TRUE(std::holds_alternative<LocalOrigin>(grants[0].origin));
        ASSERT_TRUE(std::holds_alternative<RemoteOrigin>(grants[1].origin));
        EXPECT_EQ(std::get<RemoteOrigin>(grants[1].origin).source,
                  "https://manager.vellomark.com/*");
        for (const auto& grant : grants) {
            ASSERT_EQ(grant.window_patterns.size(), 1u);
            EXPECT_TRUE(grant.window_patterns[0].matches("main"));
            EXPECT_TRUE(grant.webview_patterns.empty());
            EXPECT_FALSE(grant.scope);
        }
    }
}

TEST_F(GrantedTableTest, OnlyTheOpenerScopeAndNothingDenied) {
    EXPECT_TRUE(table.denied.empty());
    EXPECT_TRUE(table.command_scopes.empty());
    EXPECT_FALSE(table.check_own_commands);
    ASSERT_EQ(table.global_scopes.size(), 1u);
    const auto& scope = table.global_scopes.at("opener");
    EXPECT_EQ(
        nlohmann::json(scope.allowed),
        nlohmann::json::parse(
            R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
    EXPECT_TRUE(scope.denied.empty());
}

TEST(GrantedTable, RemoteUrlThatIsNoPatternFailsTheBuild) {
    // The unclosed parenthesis keeps this URL from forming a pattern, so the build returns an
    // error instead of a table.
    auto built = build_granted_table(build_permission_catalog(), "https://(unclosed");
    EXPECT_FALSE(built);
}

}  // namespace
}  // namespace vellomark::permissions
