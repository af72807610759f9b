/*
 * Checks the two rules for joining a path and one part. join_windows adds a backslash unless the
 * left side already ends in a slash or a backslash, and join_posix adds a slash unless the left
 * side ends in a slash. join follows the rule of the system it is built for.
 */
#include "platform/join_rules.h"

#include <gtest/gtest.h>

#include "platform/paths.h"

namespace vellomark::platform {
namespace {

struct JoinCase {
    std::string_view left;
    std::string_view part;
    std::string_view windows;
    std::string_view posix;
};

// A trailing backslash counts only on Windows, so POSIX still adds a slash after it. An empty left
// side gives the part unchanged, and an empty part still gets a separator, e.g. "a" gives "a/".
constexpr JoinCase kCases[] = {
    {"C:\\Users\\me", "MetaQuotes", "C:\\Users\\me\\MetaQuotes", "C:\\Users\\me/MetaQuotes"},
    {"C:\\Users\\me\\", "MQL5", "C:\\Users\\me\\MQL5", "C:\\Users\\me\\/MQL5"},
    {"C:/Users/me/", "MQL5", "C:/Users/me/MQL5", "C:/Users/me/MQL5"},
    {"/home/me", "MQL5", "/home/me\\MQL5", "/home/me/MQL5"},
    {"", "MQL5", "MQL5", "MQL5"},
    {"/", "tmp", "/tmp", "/tmp"},
    {"a", "", "a\\", "a/"},
    {"a\\\\", "b", "a\\\\b", "a\\\\/b"},
    {"dir", "\\b", "dir\\\\b", "dir/\\b"},
};

TEST(JoinRules, EachPlatformPutsOneSeparatorUnlessTheLeftPartEndsInOne) {
    for (const JoinCase& c : kCases) {
        SCOPED_TRACE(std::string(c.left) + " + " + std::string(c.part));
        EXPECT_EQ(join_windows(c.left, c.part), c.windows);
        EXPECT_EQ(join_posix(c.left, c.part), c.posix);
    }
}

TEST(JoinRules, JoinFollowsThisPlatformsRule) {
#ifdef _WIN32
    EXPECT_EQ(join("C:\\a", "b"), "C:\\a\\b");
#else
    EXPECT_EQ(join("/a", "b"), "/a/b");
    EXPECT_EQ(join("a\\", "b"), "a\\/b");
#endif
}

}  // namespace
}  // namespace vellomark::platform
