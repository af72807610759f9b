#include "package/json_pull_reader.h"

#include <algorithm>
#include <limits>
#include <span>

#include "package/json_text.h"

namespace vellomark::package {
namespace {

constexpr std::string_view kEofInString = "EOF while parsing a string";
constexpr std::string_view kEofInValue = "EOF while parsing a value";
constexpr std::string_view kInvalidNumber = "invalid number";

bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Exponents only leave the 32-bit range for bodies of gigabytes; they stop at its ends.
std::int32_t saturate(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Whether `value * 10 + digit` goes past `max`.
template <typename T>
bool overflows(T value, T digit, T max) {
    return value >= max / 10 && (value > max / 10 || digit > max % 10);
}

}  // namespace

// Decoded text on its way into a string, checked as UTF-8 and kept up to a limit.
struct JsonPullReader::TextOut {
    std::string& text;
    std::size_t limit;
    Utf8Check utf8;

    void put(unsigned char byte) {
        utf8.feed(byte);
        if (text.size() < limit) {
            text.push_back(static_cast<char>(byte));
        }
    }

    void put_code_point(std::uint32_t c) {
        if (c < 0x80) {
            put(static_cast<unsigned char>(c));
        } else if (c < 0x800) {
            put(static_cast<unsigned char>(0xC0 | (c >> 6)));
            put(static_cast<unsigned char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            put(static_cast<unsigned char>(0xE0 | (c >> 12)));
            put(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
            put(static_cast<unsigned char>(0x80 | (c & 0x3F)));
        } else {
            put(static_cast<unsigned char>(0xF0 | (c >> 18)));
            put(static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F)));
            put(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
            put(static_cast<unsigned char>(0x80 | (c & 0x3F)));
        }
    }
};

bool JsonPullReader::refill() {
    if (ended_ || stream_failed_) {
        return false;
    }
    auto got = source_.read(std::span<std::byte>(buffer_));
    if (!got) {
        stream_failed_ = true;
        if (!error_) {
            error_ = StreamError{.text = at_position(got.error().text),
                                 .timed_out = got.error().timed_out};
        }
        return false;
    }
    if (*got == 0) {
        ended_ = true;
        return false;
    }
    begin_ = 0;
    end_ = std::min(*got, buffer_.size());
    return true;
}

int JsonPullReader::peek() {
    if (looked_) {
        return looked_at_;
    }
    if (begin_ == end_ && !refill()) {
        return stream_failed_ ? kFailed : kEnd;
    }
    looked_at_ = std::to_integer<int>(buffer_[begin_++]);
    looked_ = true;
    if (looked_at_ == '\n') {
        ++line_;
        column_ = 0;
    } else {
        ++column_;
    }
    return looked_at_;
}

int JsonPullReader::next() {
    const int c = peek();
    if (c >= 0) {
        eat();
    }
    return c;
}

int JsonPullReader::skip_whitespace() {
    for (;;) {
        const int c = peek();
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            return c;
        }
        eat();
    }
}

std::string JsonPullReader::at_position(std::string_view message) const {
    return std::string(message) + " at line " + std::to_string(line_) + " column " +
           std::to_string(column_);
}

bool JsonPullReader::fail(std::string_view message) {
    if (!error_) {
        error_ = StreamError{.text = at_position(message), .timed_out = false};
    }
    return false;
}

bool JsonPullReader::fail_instead(std::string_view message) {
    error_ = StreamError{.text = at_position(message), .timed_out = false};
    return false;
}

bool JsonPullReader::enter_level() {
    if (--levels_left_ == 0) {
        return fail("recursion limit exceeded");
    }
    return true;
}

bool JsonPullReader::expect_word(std::string_view rest) {
    for (const char expected : rest) {
        const int c = next();
        if (c < 0) {
            return fail(kEofInValue);
        }
        if (c != expected) {
            return fail("expected ident");
        }
    }
    return true;
}

// Strings

bool JsonPullReader::read_string(std::string& out, std::size_t limit) {
    TextOut text{.text = out, .limit = limit, .utf8 = {}};
    for (;;) {
        const int c = next();
        if (c < 0) {
            return fail(kEofInString);
        }
        if (c == '"') {
            return text.utf8.valid() || fail("invalid unicode code point");
        }
        if (c == '\\') {
            if (!read_escape(text)) {
                return false;
            }
        } else if (c < 0x20) {
            return fail("control character (\\u0000-\\u001F) found while parsing a string");
        } else {
            text.put(static_cast<unsigned char>(c));
        }
    }
}

bool JsonPullReader::read_escape(TextOut& text) {
    const int c = next();
    switch (c) {
        case '"':
        case '\\':
        case '/':
            text.put(static_cast<unsigned char>(c));
            return true;
        case 'b':
            text.put('\b');
            return true;
        case 'f':
            text.put('\f');
            return true;
        case 'n':
            text.put('\n');
            return true;
        case 'r':
            text.put('\r');
            return true;
        case 't':
            text.put('\t');
            return true;
        case 'u':
            break;
        default:
            return fail(c < 0 ? kEofInString : "invalid escape");
    }
    std::uint16_t first = 0;
    if (!read_hex_escape(first)) {
        return false;
    }
    if (first >= 0xDC00 && first <= 0xDFFF) {
        return fail("lone leading surrogate in hex escape");
    }
    if (first < 0xD800 || first > 0xDBFF) {
        text.put_code_point(first);
        return true;
    }
    // A leading surrogate must be followed at once by a "\u" escape of a trailing one.
    for (const int expected : {'\\', 'u'}) {
        const int c2 = peek();
        if (c2 < 0) {
            return fail(kEofInString);
        }
        eat();
        if (c2 != expected) {
            return fail("unexpected end of hex escape");
        }
    }
    std::uint16_t second = 0;
    if (!read_hex_escape(second)) {
        return false;
    }
    if (second < 0xDC00 || second > 0xDFFF) {
        return fail("lone leading surrogate in hex escape");
    }
    text.put_code_point(0x10000 + ((static_cast<std::uint32_t>(first - 0xD800) << 10) |
                                   static_cast<std::uint32_t>(second - 0xDC00)));
    return true;
}

bool JsonPullReader::read_hex_escape(std::uint16_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        const int c = next();
        if (c < 0) {
            return fail(kEofInString);
        }
        const int digit = hex_value(c);
        if (digit < 0) {
            return fail("invalid escape");
        }
        value = static_cast<std::uint16_t>(value * 16 + digit);
    }
    return true;
}

bool JsonPullReader::skip_string() {
    for (;;) {
        const int c = next();
        if (c < 0) {
            return fail(kEofInString);
        }
        if (c == '"') {
            return true;
        }
        if (c == '\\') {
            if (!skip_escape()) {
                return false;
            }
        } else if (c < 0x20) {
            return fail("control character (\\u0000-\\u001F) found while parsing a string");
        }
    }
}

bool JsonPullReader::skip_escape() {
    const int c = next();
    switch (c) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            return true;
        case 'u': {
            // A dropped string may hold any escape, paired surrogates or not.
            std::uint16_t ignored = 0;
            return read_hex_escape(ignored);
        }
        default:
            return fail(c < 0 ? kEofInString : "invalid escape");
    }
}

// Numbers

std::optional<JsonNumber> JsonPullReader::read_number() {
    bool positive = true;
    if (peek() == '-') {
        eat();
        positive = false;
    }
    return read_integer(positive);
}

std::optional<JsonNumber> JsonPullReader::read_integer(bool positive) {
    const int c = next();
    if (c < 0) {
        fail(kEofInValue);
        return std::nullopt;
    }
    if (c == '0') {
        // One leading zero only.
        if (is_digit(peek())) {
            fail(kInvalidNumber);
            return std::nullopt;
        }
        return read_after_integer(positive, 0);
    }
    if (!is_digit(c)) {
        fail(kInvalidNumber);
        return std::nullopt;
    }
    auto significand = static_cast<std::uint64_t>(c - '0');
    for (;;) {
        const int d = peek();
        if (!is_digit(d)) {
            return read_after_integer(positive, significand);
        }
        const auto digit = static_cast<std::uint64_t>(d - '0');
        if (overflows(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
            // Too long for 64 bits: the further digits only scale it.
            return read_long_integer(positive, significand);
        }
        eat();
        significand = significand * 10 + digit;
    }
}

std::optional<JsonNumber> JsonPullReader::read_after_integer(bool positive,
                                                             std::uint64_t significand) {
    const int c = peek();
    if (c == '.') {
        return read_fraction(positive, significand, 0);
    }
    if (c == 'e' || c == 'E') {
        return read_exponent(positive, significand, 0);
    }
    if (positive) {
        return significand;
    }
    // Negative integers beyond 64 bits, and minus zero, are doubles.
    const auto negated = static_cast<std::int64_t>(0 - significand);
    if (negated >= 0) {
        return -static_cast<double>(significand);
    }
    return negated;
}

std::optional<double> JsonPullReader::read_long_integer(bool positive, std::uint64_t significand) {
    std::int32_t exponent = 0;
    for (;;) {
        const int c = peek();
        if (is_digit(c)) {
            eat();
            exponent = saturate(std::int64_t{exponent} + 1);
        } else if (c == '.') {
            return read_fraction(positive, significand, exponent);
        } else if (c == 'e' || c == 'E') {
            return read_exponent(positive, significand, exponent);
        } else {
            return finish_double(positive, significand, exponent);
        }
    }
}

std::optional<double> JsonPullReader::read_fraction(bool positive, std::uint64_t significand,
                                                    std::int32_t exponent) {
    eat();  // "."
    std::int32_t places = 0;
    bool saw_digit = false;
    for (;;) {
        const int c = peek();
        if (!is_digit(c)) {
            break;
        }
        saw_digit = true;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (overflows(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
            // Digits past 64 bits of significand are dropped.
            while (is_digit(peek())) {
                eat();
            }
            break;
        }
        eat();
        significand = significand * 10 + digit;
        places = saturate(std::int64_t{places} + 1);
    }
    if (!saw_digit) {
        fail(peek() == kEnd ? kEofInValue : kInvalidNumber);
        return std::nullopt;
    }
    const std::int32_t total = saturate(std::int64_t{exponent} - places);
    const int c = peek();
    if (c == 'e' || c == 'E') {
        return read_exponent(positive, significand, total);
    }
    return finish_double(positive, significand, total);
}

std::optional<double> JsonPullReader::read_exponent(bool positive, std::uint64_t significand,
                                                    std::int32_t exponent) {
    eat();  // "e" or "E"
    bool positive_exponent = true;
    if (const int sign = peek(); sign == '+' || sign == '-') {
        eat();
        positive_exponent = sign == '+';
    }
    const int first = next();
    if (first < 0) {
        fail(kEofInValue);
        return std::nullopt;
    }
    if (!is_digit(first)) {
        fail(kInvalidNumber);
        return std::nullopt;
    }
    std::int32_t value = first - '0';
    for (;;) {
        const int c = peek();
        if (!is_digit(c)) {
            break;
        }
        eat();
        const std::int32_t digit = c - '0';
        if (overflows(value, digit, std::numeric_limits<std::int32_t>::max())) {
            // An exponent beyond 32 bits: infinite growth fails, shrinking gives zero.
            if (significand != 0 && positive_exponent) {
                fail("number out of range");
                return std::nullopt;
            }
            while (is_digit(peek())) {
                eat();
            }
            return positive ? 0.0 : -0.0;
        }
        value = value * 10 + digit;
    }
    const std::int32_t total = positive_exponent ? saturate(std::int64_t{exponent} + value)
                                                 : saturate(std::int64_t{exponent} - value);
    return finish_double(positive, significand, total);
}

std::optional<double> JsonPullReader::finish_double(bool positive, std::uint64_t significand,
                                                    std::int32_t exponent) {
    auto value = double_from_parts(significand, exponent, positive);
    if (!value) {
        fail("number out of range");
    }
    return value;
}

// Whole values

bool JsonPullReader::skip_value() {
    const int c = skip_whitespace();
    switch (c) {
        case kEnd:
            return fail(kEofInValue);
        case 'n':
            eat();
            return expect_word("ull");
        case 't':
            eat();
            return expect_word("rue");
        case 'f':
            eat();
            return expect_word("alse");
        case '"':
            eat();
            return skip_string();
        case '[':
            return skip_array();
        case '{':
            return skip_object();
        default:
            if (c == '-' || is_digit(c)) {
                return read_number().has_value();
            }
            return fail("expected value");
    }
}

bool JsonPullReader::skip_array() {
    if (!enter_level()) {
        return false;
    }
    eat();
    bool first = true;
    for (;;) {
        switch (next_element(first)) {
            case Step::Failed:
                return false;
            case Step::End:
                eat();
                leave_level();
                return true;
            case Step::Item:
                if (!skip_value()) {
                    return false;
                }
        }
    }
}

bool JsonPullReader::skip_object() {
    if (!enter_level()) {
        return false;
    }
    eat();
    bool first = true;
    for (;;) {
        switch (next_member(first)) {
            case Step::Failed:
                return false;
            case Step::End:
                eat();
                leave_level();
                return true;
            case Step::Item:
                eat();
                if (!skip_string() || !expect_colon() || !skip_value()) {
                    return false;
                }
        }
    }
}

bool JsonPullReader::fail_invalid_type(std::string_view expected) {
    std::string found;
    const int c = peek();
    switch (c) {
        case 'n':
            eat();
            if (!expect_word("ull")) {
                return false;
            }
            found = "null";
            break;
        case 't':
            eat();
            if (!expect_word("rue")) {
                return false;
            }
            found = "boolean `true`";
            break;
        case 'f':
            eat();
            if (!expect_word("alse")) {
                return false;
            }
            found = "boolean `false`";
            break;
        case '"': {
            eat();
            std::string text;
            if (!read_string(text)) {
                return false;
            }
            found = describe_string(text);
            break;
        }
        case '[':
            found = "sequence";
            break;
        case '{':
            found = "map";
            break;
        default: {
            if (c != '-' && !is_digit(c)) {
                return fail("expected value");
            }
            const auto number = read_number();
            if (!number) {
                return false;
            }
            found = describe_number(*number);
        }
    }
    return fail("invalid type: " + found + ", expected " + std::string(expected));
}

// Containers

JsonPullReader::Step JsonPullReader::next_item(bool& first, int close) {
    const bool object = close == '}';
    int c = skip_whitespace();
    if (c == close) {
        return Step::End;
    }
    if (c == ',' && !first) {
        eat();
        c = skip_whitespace();
    } else if (c == kEnd) {
        fail(object ? "EOF while parsing an object" : "EOF while parsing a list");
        return Step::Failed;
    } else if (first) {
        first = false;
    } else {
        fail(object ? "expected `,` or `}`" : "expected `,` or `]`");
        return Step::Failed;
    }
    if (c == close) {
        fail("trailing comma");
    } else if (c == kEnd) {
        fail(kEofInValue);
    } else if (c == kFailed || (object && c != '"')) {
        fail("key must be a string");
    } else {
        return Step::Item;
    }
    return Step::Failed;
}

bool JsonPullReader::expect_colon() {
    const int c = skip_whitespace();
    if (c == ':') {
        eat();
        return true;
    }
    return fail(c == kEnd ? "EOF while parsing an object" : "expected `:`");
}

bool JsonPullReader::expect_end() {
    return skip_whitespace() == kEnd || fail("trailing characters");
}

}  // namespace vellomark::package
