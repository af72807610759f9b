#include "common/ascii_case.h"

#include <gtest/gtest.h>

namespace vellomark {
namespace {

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
    EXPECT_TRUE(equal_ignoring_case("Transfer-Encoding", "transfer-ENCODING"));
    EXPECT_TRUE(equal_ignoring_case("%2E", "%2e"));
    EXPECT_FALSE(equal_ignoring_case("gzip", "gzip "));
    EXPECT_FALSE(equal_ignoring_case("@[", "`{"));      // the bytes next to A-Z and a-z
    EXPECT_FALSE(equal_ignoring_case("\xC0", "\xE0"));  // Latin-1 letters, in any locale
    EXPECT_TRUE(contains_ignoring_case("a Chunked body", "CHUNK"));
    EXPECT_FALSE(contains_ignoring_case("chun", "chunk"));
    EXPECT_EQ(ascii_lower('Z'), 'z');
    EXPECT_EQ(ascii_lower('['), '[');
}

}  // namespace
}  // namespace vellomark
