#include "url/glob_pattern.h"

#include <gtest/gtest.h>

namespace vellomark::url {
namespace {

TEST(GlobPattern, MatchesLabels) {
    const struct {
        std::string_view glob;
        std::vector<std::string_view> matching;
        std::vector<std::string_view> other;
    } cases[] = {
        {"main", {"main"}, {"Main", "main ", " main", "mai", "main2", "", "mainmain"}},
        {"*", {"", "main", "x"}, {}},
        {"main*", {"main", "main-2", "mainwindow"}, {"amain", "Main"}},
        {"*-view", {"-view", "main-view", "a-view-view"}, {"main-view2", "view"}},
        {"a*b*c", {"abc", "aXbYc", "abbbc", "acbc"}, {"ab", "acb", "abcd"}},
        {"m?in", {"main", "mxin", "m\xC3\xA9in"}, {"min", "maain"}},
        {"win[0-9]", {"win0", "win7"}, {"win", "wina", "win10"}},
        {"win[!0-9]", {"wina"}, {"win0", "win"}},
        {"[]x]", {"]", "x"}, {"y"}},
        {"[a-]", {"a", "-"}, {"b"}},
        {"\xC3\xA9*", {"\xC3\xA9t\xC3\xA9"}, {"e"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.glob);
        const auto glob = GlobPattern::compile(c.glob);
        ASSERT_TRUE(glob) << glob.error();
        for (const std::string_view label : c.matching) {
            EXPECT_TRUE(glob->matches(label)) << label;
        }
        for (const std::string_view label : c.other) {
            EXPECT_FALSE(glob->matches(label)) << label;
        }
    }
}

TEST(GlobPattern, RefusesAnUnclosedSet) {
    for (const std::string_view glob : {"[", "win[0-9", "[!", "[]"}) {
        EXPECT_FALSE(GlobPattern::compile(glob)) << glob;
    }
}

TEST(GlobPattern, ManyStarsStayFast) {
    const auto glob = GlobPattern::compile("*a*a*a*a*a*a*a*a*b").value();
    EXPECT_FALSE(glob.matches(std::string(20000, 'a')));
}

}  // namespace
}  // namespace vellomark::url
