/*
 * Runs each name in the table through safe_relative_path and checks that it is accepted or refused
 * as the table says, and that an accepted name comes back exactly as given; a climb that stays
 * inside, like "x/../A.ex5", passes, while "x/../../A.ex5" climbs one level out and is refused.
 */
#include "zip/safe_path.h"

#include <gtest/gtest.h>

namespace vellomark::zip {
namespace {

struct PathCase {
    std::string_view name;
    bool safe;
};
// GoogleTest calls this to show a case as its quoted name in test names and failure messages.
void PrintTo(const PathCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

// "sub/C:A.ex5" passes and "C:A.ex5" fails, so a drive prefix counts only at the start; the last
// case holds an embedded NUL.
const PathCase kPathCases[] = {
    {"A.ex5", true},
    {"bin/A.ex5", true},
    {"bin\\A.ex5", true},
    {"x/../A.ex5", true},
    {"./A.ex5", true},
    {"sub/C:A.ex5", true},
    {"F.ex5/", true},
    {"a/..", true},
    {".ex5", true},
    {"", true},
    {"../A.ex5", false},
    {"/A.ex5", false},
    {"\\A.ex5", false},
    {"C:/A.ex5", false},
    {"C:A.ex5", false},
    {"x/../../A.ex5", false},
    {"x\\..\\..\\A.ex5", false},
    {"\\\\server\\share\\A.ex5", false},
    {"\\\\?\\C:\\A.ex5", false},
    {"\\\\.\\COM1", false},
    {"z:", false},
    {"..", false},
    {"./..", false},
    {std::string_view("A\0.ex5", 6), false},
};

class SafeRelativePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(SafeRelativePath, RefusesRootsPrefixesAndClimbs) {
    const auto path = safe_relative_path(GetParam().name);
    EXPECT_EQ(path.has_value(), GetParam().safe);
    if (path) {
        EXPECT_EQ(*path, GetParam().name);  // a safe name comes back unchanged
    }
}

INSTANTIATE_TEST_SUITE_P(Names, SafeRelativePath, ::testing::ValuesIn(kPathCases));

}  // namespace
}  // namespace vellomark::zip
