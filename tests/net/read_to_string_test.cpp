// The in-memory reader's bound and its pass-through of stream errors.
#include "net/read_to_string.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "common/support/text_source.h"

namespace vellomark::net {
namespace {

using vellomark::testing::TextSource;

// The bound is on the bytes held: a body of exactly the limit is read whole; a longer one fails on
// the read that crosses the bound, so a huge body is never drained.
TEST(ReadToString, HoldsAtMostTheLimitAndStopsReadingThere) {
    const struct {
        std::size_t body;
        std::size_t step;
        std::size_t limit;
        bool whole;
    } cases[] = {
        {1000, 7, 1000, true},
        {1001, 300, 1000, false},
        {1000, 1000, 999, false},
        {0, 1, 0, true},
        {1, 1, 0, false},
        {1 << 20, 300, 1000, false},
        {1 << 20, 1 << 16, 1 << 20, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.body << " bytes, " << c.step << " a read, limit " << c.limit);
        const std::string body(c.body, 'a');
        TextSource source(body, c.step);
        const auto result = read_to_string(source, c.limit);
        if (c.whole) {
            ASSERT_TRUE(result) << result.error().text;
            EXPECT_EQ(*result, body);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().text,
                      "response body larger than " + std::to_string(c.limit) + " bytes");
            EXPECT_LE(source.handed_out(), c.limit + c.step);
        }
    }
}

TEST(ReadToString, TakesAPackageSizedBodyUnderTheDefaultBound) {
    const std::string body(8 << 20, 'p');
    TextSource source(body);
    const auto result = read_to_string(source);
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->size(), body.size());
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
