// The in-memory reader's bound and its pass-through of stream errors.
#include "net/read_to_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vellomark::net {
namespace {

/// Gives `text` in pieces of at most `step` bytes, then optionally an error.
class TextSource final : public ByteSource {
  public:
    TextSource(std::string text, std::size_t step, std::optional<StreamError> error = {})
        : text_(std::move(text)), step_(step), error_(std::move(error)) {}
    std::expected<std::size_t, StreamError> read(std::span<std::byte> out) override {
        if (at_ == text_.size()) {
            if (error_) return std::unexpected(*error_);
            return 0;
        }
        const std::size_t n = std::min({out.size(), step_, text_.size() - at_});
        std::memcpy(out.data(), text_.data() + at_, n);
        at_ += n;
        return n;
    }

  private:
    std::string text_;
    std::size_t step_;
    std::optional<StreamError> error_;
    std::size_t at_ = 0;
};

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
