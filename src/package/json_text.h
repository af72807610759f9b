/// @brief Text helpers of the package-information JSON: UTF-8 checking, string escaping, string
/// descriptions.
#pragma once

#include <string>
#include <string_view>

namespace vellomark::package {

/// Checks UTF-8 one byte at a time, as strictly as the standard: no overlong forms, no
/// surrogates, nothing above U+10FFFF, no sequence cut short.
class Utf8Check {
  public:
    void feed(unsigned char byte);
    /// True when every byte so far belongs to a whole, valid character.
    [[nodiscard]] bool valid() const { return !broken_ && pending_ == 0; }

  private:
    int pending_ = 0;
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
    bool broken_ = false;
};

/// Appends `text` as a JSON string: quote, backslash and control characters escaped (\b \f \n
/// \r \t or \u00XX), every other byte unchanged.
void append_json_string(std::string& out, std::string_view text);

/// "string \"...\"" as messages name a string value: quote, backslash and control characters
/// escaped (\0 \t \n \r, others as \u{1b}). `text` is valid UTF-8.
[[nodiscard]] std::string describe_string(std::string_view text);

}  // namespace vellomark::package
