/*
 * Checks how PermissionAuthority decides command calls and URL opening, built from the real
 * catalog and a granted table for one remote origin. decide takes a command name, two window
 * labels and the caller's origin. It returns pointers to the matching grants or an ACL refusal
 * text that echoes the command. check_open_url tests a URL and an optional program against the
 * opener's global scope. An authority built from an empty catalog and table refuses both kinds of
 * request.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "permissions/authority.h"
#include "permissions/catalog.h"
#include "permissions/granted_table.h"
#include "permissions/url_scope.h"

namespace vellomark::permissions {
namespace {

// EXPECT is used because ASSERT cannot appear in a function that returns a value; the build error
// is still printed on failure.
PermissionAuthority make_authority() {
    auto catalog = build_permission_catalog();
    auto table = build_granted_table(catalog, "https://manager.vellomark.com");
    EXPECT_TRUE(table) << table.error();
    return PermissionAuthority{std::move(catalog), std::move(*table)};
}

class AuthorityTest : public ::testing::Test {
  protected:
    PermissionAuthority authority = make_authority();

    // Passes the same label for both label arguments of decide, so these tests never make them
    // differ.
    [[nodiscard]] std::expected<std::vector<const ServiceGrant*>, std::string> call(
        std::string_view command, const CallerOrigin& caller,
        std::string_view window = "main") const {
        return authority.decide(command, window, window, caller);
    }
};

TEST_F(AuthorityTest, LocalPageMayCallEveryGrantedCommandWithItsLocalGrant) {
    for (const auto& [name, grants] : authority.table().allowed) {
        auto decided = call(name, LocalCaller{});
        ASSERT_TRUE(decided) << decided.error();
        // A local caller matches only the first grant, so exactly one pointer comes back, and it
        // points at index 0 of the table's own vector.
        ASSERT_EQ(decided->size(), 1u);
        EXPECT_EQ(decided->front(), &grants[0]);
    }
}

TEST_F(AuthorityTest, RemoteManagerPagesAtAnyPathQueryAndFragment) {
    for (std::string_view url :
         {"https://manager.vellomark.com/", "https://manager.vellomark.com/terminals/list",
          "https://manager.vellomark.com/a/b?x=1&y=%20#top", "https://manager.vellomark.com/?#"}) {
        SCOPED_TRACE(url);
        for (const auto& [name, grants] : authority.table().allowed) {
            auto decided = call(name, RemoteCaller{url});
            ASSERT_TRUE(decided) << decided.error();
            ASSERT_EQ(decided->size(), 1u);
            EXPECT_EQ(decided->front(), &grants[1]);
        }
    }
}

TEST_F(AuthorityTest, OtherOriginsAndWindowsAreRefused) {
    struct Case {
        std::string_view what;
        CallerOrigin caller;
        std::string_view window;
    };
    // Each case differs from an allowed call in one way: scheme, a longer host, port, the granted
    // URL appearing only in the query, or the window label's case, suffix or emptiness. All of
    // them get the same text as an ungranted command.
    const Case cases[] = {
        {"another origin", RemoteCaller{"https://evil.example/"}, "main"},
        {"the remote host over http", RemoteCaller{"http://manager.vellomark.com/"}, "main"},
        {"a longer host", RemoteCaller{"https://manager.vellomark.com.evil.example/"}, "main"},
        {"another port", RemoteCaller{"https://manager.vellomark.com:8443/"}, "main"},
        {"remote URL in the query",
         RemoteCaller{"https://evil.example/?https://manager.vellomark.com/"}, "main"},
        {"local page, window not main", LocalCaller{}, "second"},
        {"local page, window label case", LocalCaller{}, "Main"},
        {"remote page, window label prefix", RemoteCaller{"https://manager.vellomark.com/"},
         "main2"},
        {"remote page, empty window label", RemoteCaller{"https://manager.vellomark.com/"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto decided = call("window.title", c.caller, c.window);
        ASSERT_FALSE(decided);
        EXPECT_EQ(decided.error(), "Command window.title not allowed by ACL");
    }
}

TEST_F(AuthorityTest, ReadingTheTitleIsAllowedSettingItIsNot) {
    // window.title is in core:window's default group; window.set_title has permissions in the
    // catalog, but no reached group lists them.
    EXPECT_TRUE(call("window.title", LocalCaller{}));
    for (const CallerOrigin& caller :
         {CallerOrigin{LocalCaller{}},
          CallerOrigin{RemoteCaller{"https://manager.vellomark.com/"}}}) {
        auto decided = call("window.set_title", caller);
        ASSERT_FALSE(decided);
        EXPECT_EQ(decided.error(), "Command window.set_title not allowed by ACL");
    }
}

TEST_F(AuthorityTest, UnknownAndUngrantedCommandsAreRefusedAsSent) {
    // Unknown services, names with no service, a trailing space and the empty name are all
    // refused, with the name echoed exactly as it was sent.
    for (std::string_view command :
         {"opener.open_path", "window.toggle_maximize", "app.hide", "webview.print", "nope.nothing",
          "scan_mt5", "window.title ", ""}) {
        auto decided = call(command, LocalCaller{});
        ASSERT_FALSE(decided) << command;
        EXPECT_EQ(decided.error(), "Command " + std::string{command} + " not allowed by ACL");
    }
}

TEST_F(AuthorityTest, OpeningAFilePathIsRefusedFromEveryPage) {
    for (const CallerOrigin& caller :
         {CallerOrigin{LocalCaller{}},
          CallerOrigin{RemoteCaller{"https://manager.vellomark.com/x"}},
          CallerOrigin{RemoteCaller{"https://evil.example/"}}}) {
        // The opener's default group does not list the permission that allows open_path, so no
        // origin reaches it.
        auto decided = call("opener.open_path", caller);
        ASSERT_FALSE(decided);
        EXPECT_EQ(decided.error(), "Command opener.open_path not allowed by ACL");
    }
}

TEST_F(AuthorityTest, UrlScopeOpensMailTelephoneAndWebAddressesOnly) {
    struct Case {
        std::string_view url;
        std::optional<std::string_view> program;
        std::optional<std::string_view> refusal;
    };
    const Case cases[] = {
        {"mailto:support@vellomark.com", {}, {}},
        {"tel:+15551234567", {}, {}},
        {"http://portal.vellomark.com/", {}, {}},
        {"https://portal.vellomark.com/downloads?x=1#y", {}, {}},
        {"https://", {}, {}},
        {"file:///etc/passwd", {}, "Not allowed to open url file:///etc/passwd"},
        {"HTTPS://portal.vellomark.com/",
         {},
         "Not allowed to open url HTTPS://portal.vellomark.com/"},
        {"javascript:alert(1)", {}, "Not allowed to open url javascript:alert(1)"},
        {" https://portal.vellomark.com/",
         {},
         "Not allowed to open url  https://portal.vellomark.com/"},
        {"", {}, "Not allowed to open url "},
        {"https://portal.vellomark.com/", "firefox",
         "Not allowed to open url https://portal.vellomark.com/ with firefox"},
        {"mailto:a@b.c", "", "Not allowed to open url mailto:a@b.c with "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto checked = authority.check_open_url(c.url, c.program);
        if (c.refusal) {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), *c.refusal);
        } else {
            EXPECT_TRUE(checked) << checked.error();
        }
    }
}

TEST(UrlScope, DeniedValuesWinAndATableWithoutTheScopeOpensNothing) {
    ServiceScope scope{.allowed = {{{"url", "https://*"}}},
                       .denied = {{{"url", "https://bad.example/*"}}}};
    EXPECT_TRUE(check_url_scope(scope, "https://good.example/", std::nullopt));
    EXPECT_FALSE(check_url_scope(scope, "https://bad.example/x", std::nullopt));

    // An empty catalog and table give no opener scope and no grants, so the URL check and the
    // command check both refuse.
    PermissionAuthority empty{PermissionCatalog{}, GrantedTable{}};
    auto checked = empty.check_open_url("https://portal.vellomark.com/", std::nullopt);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "Not allowed to open url https://portal.vellomark.com/");
    EXPECT_FALSE(empty.decide("window.title", "main", "main", LocalCaller{}));
}

}  // namespace
}  // namespace vellomark::permissions
