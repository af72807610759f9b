/// @brief A test body: text handed out at most `step` bytes per read, then the end or a chosen
/// failure.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "common/byte_source.h"

namespace vellomark::testing {

class TextSource final : public ByteSource {
  public:
    explicit TextSource(std::string text, std::size_t step = SIZE_MAX,
                        std::optional<StreamError> failure = {})
        : text_(std::move(text)), step_(step), failure_(std::move(failure)) {}

    std::expected<std::size_t, StreamError> read(std::span<std::byte> out) override {
        if (at_ == text_.size()) {
            if (failure_) return std::unexpected(*failure_);
            return 0;
        }
        const std::size_t n = std::min({out.size(), step_, text_.size() - at_});
        std::memcpy(out.data(), text_.data() + at_, n);
        at_ += n;
        return n;
    }

    /// How many bytes the reader has taken so far.
    [[nodiscard]] std::size_t handed_out() const { return at_; }

  private:
    std::string text_;
    std::size_t step_;
    std::optional<StreamError> failure_;
    std::size_t at_ = 0;
};

}  // namespace vellomark::testing
