// The in-memory reader's bound and its pass-through of stream errors.
#include "net/read_to_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/support/text_source.h"

namespace vellomark::net {
namespace {

using vellomark::testing::TextSource;

TEST(ReadToString, ReadsUpToTheLimit) {
    TextSource exact(std::string(1000, 'a'), 7);
    EXPECT_EQ(read_to_string(exact, 1000), std::string(1000, 'a'));
    TextSource over(std::string(1001, 'a'), 300);
    auto result = read_to_string(over, 1000);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "response body larger than 1000 bytes");
    EXPECT_EQ(kMaxInMemoryBody, 1073741824u);
}

TEST(ReadToString, PassesStreamErrorsOn) {
    TextSource broken("abc", 2, StreamError{.text = "timed out", .timed_out = true});
    auto result = read_to_string(broken);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "timed out");
    EXPECT_TRUE(result.error().timed_out);
}

}  // namespace
}  // namespace vellomark::net
