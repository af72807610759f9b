/*
 * Parses JSON pulled from a ByteSource through a buffer that refill reloads, counting line and
 * column for every message. peek answers the same byte while looked_ is set, and next peeks and
 * then eats. error_ holds a single message: fail keeps the first one recorded, fail_instead
 * replaces it, and refill records stream failures. skip_value and skip_container walk over
 * unwanted values, sharing next_item's comma and closer rules, with levels_left_ bounding the
 * nesting. fail_invalid_type reads the offending value so a type mismatch can name it.
 */
#include "package/json_pull_reader.h"

#include <algorithm>
#include <span>

#include "common/describe_string.h"

namespace vellomark::package {
namespace {

constexpr std::string_view kEofInValue = "EOF while parsing a value";

}  // namespace

bool JsonPullReader::refill() {
    // After the end or a failure the source is never read again, so peek keeps answering the same
    // code.
    if (ended_ || stream_failed_) {
        return false;
    }
    auto got = source_.read(std::span<std::byte>(buffer_));
    if (!got) {
        stream_failed_ = true;
        // A stream error is stored only when no parse error came first.
        if (!error_) {
            error_ = StreamError{.text = at_position(got.error().text),
                                 .timed_out = got.error().timed_out};
        }
        return false;
    }
    // A read of zero bytes is the end of input.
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
    // The buffer is reloaded only once it is used up; kFailed against kEnd lets callers tell a
    // broken stream from input that simply ended.
    if (begin_ == end_ && !refill()) {
        return stream_failed_ ? kFailed : kEnd;
    }
    looked_at_ = std::to_integer<int>(buffer_[begin_++]);
    looked_ = true;
    // A byte is counted when first peeked, so the first byte of a line is column 1: in "a\nb",
    // peeking 'b' gives line + 1, column 1.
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
    // Only a real byte is eaten; the negative end and failure codes stay.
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
    // Each nested container spends one level, and failing at zero stops deep input before it
    // exhausts the call stack.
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

bool JsonPullReader::skip_value() {
    const int c = skip_whitespace();
    switch (c) {
        case kEnd:
            // kFailed falls to the default case, and fail keeps the stream's earlier message
            // there.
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
            return skip_container(']');
        case '{':
            return skip_container('}');
        default:
            // A number is read in full, so malformed digits fail here too.
            if (c == '-' || is_digit(c)) {
                return read_number().has_value();
            }
            return fail("expected value");
    }
}

bool JsonPullReader::skip_container(int close) {
    if (!enter_level()) {
        return false;
    }
    eat();
    bool first = true;
    for (;;) {
        switch (next_item(first, close)) {
            case Step::Failed:
                return false;
            case Step::End:
                eat();
                leave_level();
                return true;
            case Step::Item:
                // An object's item starts at its key's quote, which is eaten before the key and
                // the colon are skipped.
                if (close == '}') {
                    eat();
                    if (!skip_string() || !expect_colon()) {
                        return false;
                    }
                }
                if (!skip_value()) {
                    return false;
                }
        }
    }
}

bool JsonPullReader::fail_invalid_type(std::string_view expected) {
    std::string found;
    // Scalars are read whole to be named, while containers are named from their first byte alone.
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

JsonPullReader::Step JsonPullReader::next_item(bool& first, int close) {
    const bool object = close == '}';
    int c = skip_whitespace();
    if (c == close) {
        return Step::End;
    }
    // A comma is taken only after a first item, so in "[1 2]" the '2' fails with "expected `,` or
    // `]`".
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
    // A closer straight after a comma, as in "[1,]", is a trailing comma.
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
    // Any non-whitespace byte after the document fails, and a failed stream keeps its earlier
    // message.
    return skip_whitespace() == kEnd || fail("trailing characters");
}

}  // namespace vellomark::package
