#include "url/url_pattern.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellomark::url {
namespace {

UrlPattern compiled(std::string_view text) {
    auto pattern = UrlPattern::compile(text);
    if (!pattern) {
        ADD_FAILURE() << pattern.error();
        return UrlPattern::compile("https://invalid.invalid").value();
    }
    return std::move(*pattern);
}

struct MatchCase {
    std::string_view pattern;
    std::vector<std::string_view> accepted;
    std::vector<std::string_view> refused;
};

void expect_matches(std::span<const MatchCase> cases) {
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        const UrlPattern pattern = compiled(c.pattern);
        for (const std::string_view url : c.accepted) {
            EXPECT_TRUE(pattern.matches(url)) << url;
        }
        for (const std::string_view url : c.refused) {
            EXPECT_FALSE(pattern.matches(url)) << url;
        }
    }
}

TEST(RemotePagePattern, HasTheStandardsComponents) {
    const auto pattern = remote_page_pattern("https://manager.vellomark.com");
    ASSERT_TRUE(pattern) << pattern.error();
    EXPECT_EQ(pattern->component(UrlComponent::protocol), "https");
    EXPECT_EQ(pattern->component(UrlComponent::username), "*");
    EXPECT_EQ(pattern->component(UrlComponent::password), "*");
    EXPECT_EQ(pattern->component(UrlComponent::hostname), "manager.vellomark.com");
    EXPECT_EQ(pattern->component(UrlComponent::port), "");  // a host alone: the default port
    EXPECT_EQ(pattern->component(UrlComponent::pathname), "/*");
    EXPECT_EQ(pattern->component(UrlComponent::search), "*");
    EXPECT_EQ(pattern->component(UrlComponent::hash), "*");
}

TEST(RemotePagePattern, AcceptsEveryPageOfTheOriginAndNothingElse) {
    const UrlPattern pattern = remote_page_pattern("https://manager.vellomark.com").value();
    for (const std::string_view url : {
             "https://manager.vellomark.com",
             "https://manager.vellomark.com/",
             "https://manager.vellomark.com/index.html",
             "https://manager.vellomark.com/a/b/c?x=1&y=2#frag",
             "https://manager.vellomark.com/?#",
             "https://manager.vellomark.com/%E2%9C%93?q=%22#%20",
             "https://MANAGER.Vellomark.com:443/x",
             "https://manager.vellomark.com:0443/x",
             "https://user:secret@manager.vellomark.com/",
             "https://manager.vellomark.com/a/../b",
             "  https://manager.vellomark.com/\n",
         }) {
        EXPECT_TRUE(pattern.matches(url)) << url;
    }
    for (const std::string_view url : {
             "http://manager.vellomark.com/",
             "wss://manager.vellomark.com/",
             "https://manager.vellomark.com:8443/",
             "https://manager.vellomark.com:80/",
             "https://evil.example/",
             "https://manager.vellomark.com.evil.example/",
             "https://evilmanager.vellomark.com/",
             "https://sub.manager.vellomark.com/",
             "https://manager.vellomark.co/",
             "https://manager.vellomark.com@evil.example/",
             "https://evil.example/https://manager.vellomark.com/",
             "https://evil.example/?https://manager.vellomark.com",
             "app://localhost/index.html",
             "about:blank",
             "data:text/html,https://manager.vellomark.com/",
             "file:///manager.vellomark.com/",
             "manager.vellomark.com/",
             "",
         }) {
        EXPECT_FALSE(pattern.matches(url)) << url;
    }
}

TEST(RemotePagePattern, WorksForALoopbackOriginWithAPort) {
    const UrlPattern pattern = remote_page_pattern("http://127.0.0.1:8123").value();
    EXPECT_EQ(pattern.component(UrlComponent::port), "8123");
    EXPECT_TRUE(pattern.matches("http://127.0.0.1:8123/"));
    EXPECT_TRUE(pattern.matches("http://127.0.0.1:8123/app?x#y"));
    EXPECT_TRUE(pattern.matches("http://0x7f.0.0.1:8123/"));
    EXPECT_FALSE(pattern.matches("http://127.0.0.1/"));
    EXPECT_FALSE(pattern.matches("http://127.0.0.1:8124/"));
    EXPECT_FALSE(pattern.matches("https://127.0.0.1:8123/"));
    EXPECT_FALSE(pattern.matches("http://localhost:8123/"));
}

TEST(RemotePagePattern, MatchesAVeryLongUrlWithoutTrouble) {
    const UrlPattern pattern = remote_page_pattern("https://manager.vellomark.com").value();
    const std::string path(1 << 20, 'a');
    EXPECT_TRUE(pattern.matches("https://manager.vellomark.com/" + path + "?" + path + "#" + path));
    EXPECT_FALSE(pattern.matches("https://manager.vellomark.co/" + path));
}

TEST(UrlPatternSyntax, FollowsTheStandard) {
    const MatchCase cases[] = {
        {"https://example.com:443/*", {"https://example.com/x"}, {"https://example.com:444/x"}},
        {"https://example.com:*/*", {"https://example.com:444/x", "https://example.com/"}, {}},
        {"https://Example.COM/*", {"https://example.com/x"}, {"https://example.org/x"}},
        {"https://*.example.com/*",
         {"https://a.example.com/", "https://a.b.example.com/"},
         {"https://example.com/", "https://aexample.com/"}},
        {"https://:sub.example.com/*",
         {"https://a.example.com/"},
         {"https://a.b.example.com/", "https://example.com/"}},
        {"https://example.com/:id",
         {"https://example.com/42"},
         {"https://example.com/42/x", "https://example.com/"}},
        {"https://example.com/products/:id?",
         {"https://example.com/products", "https://example.com/products/2"},
         {"https://example.com/products/", "https://example.com/products/2/3"}},
        {"https://example.com/foo/*",
         {"https://example.com/foo/", "https://example.com/foo/bar/baz"},
         {"https://example.com/foo", "https://example.com/foobar"}},
        {"https://example.com/:a+/end",
         {"https://example.com/x/end", "https://example.com/x/y/z/end"},
         {"https://example.com/end", "https://example.com//end"}},
        {"https://example.com/{x/}*y",
         {"https://example.com/y", "https://example.com/x/x/y"},
         {"https://example.com/x/"}},
        {"https://example.com/x?q=1",
         {"https://example.com/x?q=1", "https://example.com/x?q=1#any"},
         {"https://example.com/x?q=2", "https://example.com/x"}},
        {"https://example.com/x#",  // empty search and hash count as any
         {"https://example.com/x?a#b", "https://example.com/x"},
         {"https://example.com/y"}},
        {"https://alice@example.com/*",
         {"https://alice@example.com/", "https://alice:anything@example.com/"},
         {"https://bob@example.com/", "https://example.com/"}},
        {"https://[\\:\\:1]:8080/*",
         {"https://[::1]:8080/", "https://[0::1]:8080/x"},
         {"https://[::2]:8080/"}},
        {"app://localhost/*",
         {"app://localhost/", "app://localhost/index.html"},
         {"app://localhost", "app://localhost:1/", "app://otherhost/"}},
    };
    expect_matches(cases);
}

// Beyond the standard: a pathname that is absent, empty or only "/" means every path, so an origin
// written with or without its "/" stands for all of its pages. One more character makes it a path.
TEST(UrlPatternSyntax, AnAbsentEmptyOrRootPathnameMatchesEveryPath) {
    const MatchCase cases[] = {
        {"https://example.com",
         {"https://example.com", "https://example.com/a/b?q#h"},
         {"https://example.org/"}},
        {"https://example.com/",
         {"https://example.com/", "https://example.com/a/b", "https://example.com/a?q=1#h"},
         {"http://example.com/a"}},
        {"https://example.com?q=1",  // the pathname left empty by a search
         {"https://example.com/?q=1", "https://example.com/a/b?q=1"},
         {"https://example.com/a?q=2"}},
        {"https://example.com/#top",
         {"https://example.com/a#top"},
         {"https://example.com/a#bottom"}},
        {"app://localhost/", {"app://localhost/", "app://localhost/index.html"}, {"app://other/"}},
        {"app://localhost?x", {"app://localhost/index.html?x"}, {"app://localhost/index.html?y"}},
        {"https://example.com//",
         {"https://example.com//"},
         {"https://example.com/", "https://example.com/a"}},
        {"https://example.com/a",
         {"https://example.com/a", "https://example.com/a?q#h"},
         {"https://example.com/", "https://example.com/a/b"}},
    };
    expect_matches(cases);
    EXPECT_EQ(compiled("https://example.com/").component(UrlComponent::pathname), "*");
}

TEST(UrlPatternSyntax, RefusesPatternsItCannotCompile) {
    for (const std::string_view text : {
             "/relative/*",                    // no scheme and no base URL
             "https://example.com/:id(\\d+)",  // custom regular expressions are not supported
             "https://[::1]/*",                // ":" must be escaped inside a pattern
             "https://example.com/{x",         // unclosed group
             "https://example.com/:a/:a",      // duplicate name
             "https://exa mple.com/*",
             "https://example.com:99999/*",
             "ht@tp://example.com/*",
         }) {
        const auto pattern = UrlPattern::compile(text);
        EXPECT_FALSE(pattern) << text;
        if (!pattern) {
            EXPECT_NE(pattern.error().find("invalid URL pattern"), std::string::npos)
                << pattern.error();
        }
    }
}

}  // namespace
}  // namespace vellomark::url

namespace vellomark::url {
namespace {

// A pathname piece without a leading "/" is canonicalized behind an added "-/"; a ".." that climbs
// over it once threw out of the canonicalizer and ended the process.
TEST(UrlPatternSyntax, SurvivesADotDotThatClimbsOverTheCanonicalizersPrefix) {
    for (const std::string_view text :
         {"https://h/*a/..", "https://h/*../..", "https://h/:x/../.."}) {
        const auto pattern = UrlPattern::compile(text);
        if (pattern) {
            EXPECT_FALSE(pattern->matches("https://other.example/")) << text;
        }
    }
}

}  // namespace
}  // namespace vellomark::url
