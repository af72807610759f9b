/*
 * Tests CallerCheck, which is built from settings and then, given a command name and a caller,
 * returns either the caller's kind (local or remote) or the ACL refusal text. A caller is a window
 * label, a flag and a page URL. A local page counts only when the flag is set; the remote origin
 * must match scheme, host and port exactly, with path, query and fragment ignored. Building fails
 * on a malformed URL or label pattern. The last test ties kLocalOrigin and kLocalScheme to the URL
 * parser and to is_local_page_url.
 */
#include "shell/caller_check.h"

#include <gtest/gtest.h>

#include "shell/local_origin.h"
#include "url/url_parser.h"

namespace vellomark::shell {
namespace {

TEST(CallerCheck, AcceptsTheLocalPageAndTheRemoteOriginInWindowMainOnly) {
    const auto check = CallerCheck::create({.remote_manager_url = "https://manager.vellomark.com"});
    // create returns an expected-style value, so error() explains a refused setting.
    ASSERT_TRUE(check) << check.error();
    // An empty kind marks a caller that must be refused.
    const struct {
        Caller caller;
        std::optional<CallerKind> kind;
    } cases[] = {
        {{"main", true, "app://localhost/index.html"}, CallerKind::local},
        {{"main", false, "https://manager.vellomark.com/dashboard?x#y"}, CallerKind::remote},
        {{"main", false, "https://manager.vellomark.com"}, CallerKind::remote},
        {{"main", false, "app://localhost/index.html"}, std::nullopt},  // not served by us
        {{"main", false, "https://evil.example/"}, std::nullopt},
        {{"main", false, "http://manager.vellomark.com/"}, std::nullopt},
        {{"main", false, "https://manager.vellomark.com:8443/"}, std::nullopt},
        {{"main", false, ""}, std::nullopt},
        {{"other", true, "app://localhost/index.html"}, std::nullopt},
        {{"Main", false, "https://manager.vellomark.com/"}, std::nullopt},
        {{"", true, "app://localhost/"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.caller.window_label) + " " + std::string(c.caller.page_url));
        // Every row uses the same command, so any difference in the result comes from the caller
        // alone.
        const auto result = check->check("uninstall_ea", c.caller);
        if (c.kind) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(*result, *c.kind);
        } else {
            ASSERT_FALSE(result);
            // The refusal text is the same whether the label, the flag or the URL was at fault.
            EXPECT_EQ(result.error(), "Command uninstall_ea not allowed by ACL");
        }
    }
}

TEST(CallerCheck, NamesTheCommandAsSent) {
    const auto check =
        CallerCheck::create({.remote_manager_url = "https://manager.vellomark.com"}).value();
    const Caller stranger{"main", false, "https://evil.example/"};
    // The name is echoed untrimmed and in its own case, so the trailing space shows as two spaces
    // before "not".
    EXPECT_EQ(check.check("Scan_MT5 ", stranger).error(), "Command Scan_MT5  not allowed by ACL");
    // An empty command name leaves two spaces side by side.
    EXPECT_EQ(not_allowed_by_acl(""), "Command  not allowed by ACL");
}

TEST(CallerCheck, RefusesToStartFromABrokenSetting) {
    // A remote URL without a scheme is refused when the check is built, not at each call.
    EXPECT_FALSE(CallerCheck::create({.remote_manager_url = "manager.vellomark.com"}));
    // A bracket that never closes makes the label pattern invalid, which also fails creation.
    EXPECT_FALSE(CallerCheck::create(
        {.window_label_glob = "main[", .remote_manager_url = "https://manager.vellomark.com"}));
}

TEST(LocalOrigin, IsOneOriginExactly) {
    // The first page is one of the registered scheme, and the origin the shell names in its
    // answers is that page's own, serialized as the URL standard writes an origin.
    const std::string first_page = std::string(kLocalOrigin) + "/index.html";
    const auto parsed = url::parse_url(first_page);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->scheme, kLocalScheme);
    EXPECT_FALSE(parsed->port);
    // Rebuilding scheme plus host gives the constant exactly; with no port parsed, kLocalOrigin
    // holds no port and no path.
    EXPECT_EQ(parsed->scheme + "://" + parsed->host.value_or(""), kLocalOrigin);
    EXPECT_TRUE(is_local_page_url(first_page));
    for (const std::string_view url :
         {"app://localhost", "app://localhost/", "app://localhost/index.html?x#y"}) {
        EXPECT_TRUE(is_local_page_url(url)) << url;
    }
    // Rejected: hosts that only start with or contain "localhost", userinfo, any explicit port,
    // another host or scheme, a non-hierarchical URL and the empty string.
    for (const std::string_view url :
         {"app://localhost.evil.example/", "app://localhostx/", "app://evil@localhost/",
          "app://localhost:1/", "app://other/", "https://localhost/", "about:blank", ""}) {
        EXPECT_FALSE(is_local_page_url(url)) << url;
    }
}

}  // namespace
}  // namespace vellomark::shell
