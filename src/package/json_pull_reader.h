/// @brief A JSON reader that pulls a body from a ByteSource while it arrives, with exact messages
/// and positions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/byte_source.h"
#include "package/json_number.h"

namespace vellomark::package {

/// Reads JSON from a stream while it arrives, holding only a small buffer.
///
/// Position: line 1 at the start, one more after each line feed; the column counts the bytes taken
/// so far on the line, the byte being looked at included, and is 0 just after a line feed.
/// Every failure is recorded once, as "<message> at line L column C"; every call that fails returns
/// false (or none) after recording it, and the first failure recorded is the one that counts.
/// A failure of the stream itself is recorded with the stream's own text and time-out flag.
class JsonPullReader {
  public:
    static constexpr int kEnd = -1;     ///< the body has ended
    static constexpr int kFailed = -2;  ///< the stream failed; its failure is recorded

    /// Nesting allowed: a value may open 127 objects or arrays inside each other.
    static constexpr int kLevels = 128;

    explicit JsonPullReader(ByteSource& source) : source_(source) {}

    [[nodiscard]] static bool is_digit(int c) { return c >= '0' && c <= '9'; }

    /// The failure recorded so far, if any.
    [[nodiscard]] const std::optional<StreamError>& error() const { return error_; }

    /// Looks at the next byte (it counts in the position from now on), or kEnd / kFailed.
    [[nodiscard]] int peek();
    /// Takes the byte that peek() returned.
    void eat() { looked_ = false; }
    /// Passes over space, tab, line feed and carriage return; then peek().
    [[nodiscard]] int skip_whitespace();

    /// Records `message` at the current position unless a failure is already recorded.
    bool fail(std::string_view message);
    /// Records `message` at the current position in place of any failure recorded before.
    bool fail_instead(std::string_view message);

    /// With "[" or "{" looked at: counts one more level, failing at the limit.
    [[nodiscard]] bool enter_level();
    void leave_level() { ++levels_left_; }

    /// After the first letter of true, false or null: the rest of the word.
    [[nodiscard]] bool expect_word(std::string_view rest);
    /// With "-" or a digit looked at: the number.
    [[nodiscard]] std::optional<JsonNumber> read_number();
    /// After the opening quote: the string with its escapes resolved, checked as UTF-8. Keeps at
    /// most `limit` bytes of it in `out` and passes over the rest.
    [[nodiscard]] bool read_string(std::string& out, std::size_t limit = std::string::npos);
    /// After the opening quote: passes over a string without keeping it; its bytes need not be
    /// UTF-8 and its \u escapes need not pair up.
    [[nodiscard]] bool skip_string();
    /// Passes over one whole value of any kind without keeping it.
    [[nodiscard]] bool skip_value();
    /// With the first byte of a value looked at that is not of the kind `expected`: reads enough
    /// of the value to name it and fails with "invalid type: <found>, expected <expected>".
    bool fail_invalid_type(std::string_view expected);

    enum class Step { Item, End, Failed };
    /// Inside an object, at the start or after a member: Item with the key's quote looked at,
    /// End with "}" looked at. `first` tells whether no member has been met yet.
    [[nodiscard]] Step next_member(bool& first) { return next_item(first, '}'); }
    /// Inside an array: Item with the element's first byte looked at, End with "]" looked at.
    [[nodiscard]] Step next_element(bool& first) { return next_item(first, ']'); }
    /// After a key: the ":".
    [[nodiscard]] bool expect_colon();
    /// After the value: nothing but white space up to the end of the body.
    [[nodiscard]] bool expect_end();

  private:
    struct TextOut;

    [[nodiscard]] Step next_item(bool& first, int close);
    [[nodiscard]] int next();
    [[nodiscard]] bool refill();
    [[nodiscard]] std::string at_position(std::string_view message) const;

    [[nodiscard]] bool read_escape(TextOut& text);
    [[nodiscard]] bool read_hex_escape(std::uint16_t& value);
    [[nodiscard]] bool skip_escape();
    /// With "[" or "{" looked at: passes over the array or object that ends with `close`.
    [[nodiscard]] bool skip_container(int close);

    [[nodiscard]] std::optional<JsonNumber> read_integer(bool positive);
    [[nodiscard]] std::optional<JsonNumber> read_after_integer(bool positive, NumberDigits& digits);
    [[nodiscard]] std::optional<double> read_fraction(bool positive, NumberDigits& digits);
    [[nodiscard]] std::optional<double> read_exponent(bool positive, NumberDigits& digits);
    [[nodiscard]] std::optional<double> finish_double(bool positive, const NumberDigits& digits);

    ByteSource& source_;
    std::array<std::byte, 4096> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
    bool stream_failed_ = false;

    int looked_at_ = 0;
    bool looked_ = false;
    std::uint64_t line_ = 1;
    std::uint64_t column_ = 0;
    int levels_left_ = kLevels;
    std::optional<StreamError> error_;
};

}  // namespace vellomark::package
