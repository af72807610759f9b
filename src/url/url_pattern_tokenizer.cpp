/*
 * Splits a pattern string, taken as code points, into typed tokens in one left-to-right pass. Each
 * token records its starting code-point position and a UTF-8 value. Single code points map
 * directly to modifier, brace, asterisk or character tokens, while ":" reads a group name and "("
 * scans a balanced regular-expression group. Errors either fail the call under the strict policy
 * or become invalid_char tokens under the lenient one. A successful result ends with an end token,
 * which the pattern parser needs to finish.
 */
#include "url/url_pattern_tokenizer.h"

#include "common/utf8.h"

namespace vellomark::url::url_pattern {

// ASCII letters, "$" and "_" are allowed anywhere, and ASCII digits and the two zero-width joiners
// only after the first code point. Any other non-ASCII code point is accepted except the listed
// spaces and the replacement character.
bool is_valid_name_code_point(char32_t c, bool first) {
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'$' || c == U'_') {
        return true;
    }
    if (c < 0x80) {
        return !first && c >= U'0' && c <= U'9';
    }
    // This check must come before the space test, whose U+2000 to U+200D range also contains both
    // joiners.
    if (!first && (c == U'\u200C' || c == U'\u200D')) {
        return true;
    }
    // Outside ASCII, letters are accepted without Unicode tables; spaces and separators are not.
    const bool space = c == U'\u00A0' || c == U'\u1680' || (c >= U'\u2000' && c <= U'\u200D') ||
                       c == U'\u2028' || c == U'\u2029' || c == U'\u202F' || c == U'\u205F' ||
                       c == U'\u3000' || c == U'\uFEFF' || c == kReplacementCharacter;
    return !space;
}

std::expected<std::vector<Token>, std::string> tokenize(std::u32string_view input,
                                                        TokenizePolicy policy) {
    std::vector<Token> tokens;
    std::size_t index = 0;
    // Stores a token starting at the current index, then moves index to next. The value's span may
    // differ from the token's, e.g. an escape covers two code points but its value is the escaped
    // one alone.
    const auto add = [&](TokenType type, std::size_t next, std::size_t value_start,
                         std::size_t value_length) {
        tokens.push_back({type, index, encode_utf8(input.substr(value_start, value_length))});
        index = next;
    };
    // Returns false when the policy is strict: the caller then fails.
    const auto tokenizing_error = [&](std::size_t next, std::size_t value_start) {
        if (policy == TokenizePolicy::strict) {
            return false;
        }
        // Only the offending opening code point becomes the token and scanning resumes right after
        // it, so the body of a bad "(...)" is then read as ordinary tokens.
        add(TokenType::invalid_char, next, value_start, next - value_start);
        return true;
    };
    const auto is_ascii = [](char32_t c) { return c < 0x80; };
    // The position reported is the code-point index of the token being read.
    const auto fail = [&](std::string_view what) {
        return std::unexpected("invalid pattern at position " + std::to_string(index) + ": " +
                               std::string(what));
    };

    while (index < input.size()) {
        const char32_t c = input[index];
        const std::size_t next = index + 1;
        if (c == U'*') {
            add(TokenType::asterisk, next, index, 1);
        } else if (c == U'+' || c == U'?') {
            add(TokenType::other_modifier, next, index, 1);
        } else if (c == U'\\') {
            // A backslash as the last code point has nothing to escape.
            if (index == input.size() - 1) {
                if (!tokenizing_error(next, index)) {
                    return fail("trailing \"\\\"");
                }
                continue;
            }
            // Consumes two code points; the value is the second one.
            add(TokenType::escaped_char, next + 1, next, 1);
        } else if (c == U'{') {
            add(TokenType::open, next, index, 1);
        } else if (c == U'}') {
            add(TokenType::close, next, index, 1);
        } else if (c == U':') {
            // The name runs as far as valid name code points go, e.g. ":id/x" gives "id" and stops
            // at "/".
            std::size_t name_end = next;
            while (name_end < input.size() &&
                   is_valid_name_code_point(input[name_end], name_end == next)) {
                ++name_end;
            }
            if (name_end == next) {
                if (!tokenizing_error(next, index)) {
                    return fail("\":\" without a group name");
                }
                continue;
            }
            add(TokenType::name, name_end, next, name_end - next);
        } else if (c == U'(') {
            // Scans to the matching ")" while tracking nesting depth; on leaving the loop,
            // position is one past that ")".
            std::size_t depth = 1;
            std::size_t position = next;
            bool error = false;
            while (position < input.size()) {
                const char32_t r = input[position];
                // Only ASCII is allowed inside, and the group may not open with "?", so "(?=a)"
                // fails.
                if (!is_ascii(r) || (position == next && r == U'?')) {
                    error = true;
                    break;
                }
                // A backslash and the next ASCII code point are taken together, so an escaped ")"
                // does not close the group.
                if (r == U'\\') {
                    if (position == input.size() - 1 || !is_ascii(input[position + 1])) {
                        error = true;
                        break;
                    }
                    position += 2;
                    continue;
                }
                if (r == U')') {
                    if (--depth == 0) {
                        ++position;
                        break;
                    }
                } else if (r == U'(') {
                    ++depth;
                    // Only non-capturing "(?" groups may nest.
                    if (position == input.size() - 1 || input[position + 1] != U'?') {
                        error = true;
                        break;
                    }
                }
                ++position;
            }
            // position - next - 1 is the body length, so "()" fails; an unclosed group fails on
            // depth first, before that subtraction is evaluated.
            if (error || depth != 0 || position - next - 1 == 0) {
                if (!tokenizing_error(next, index)) {
                    return fail("invalid regular-expression group");
                }
                continue;
            }
            // E.g. "(a+)" at index 0: next is 1 and position ends at 4, so the value is the 2 code
            // points "a+" and reading resumes at 4.
            add(TokenType::regexp, position, next, position - next - 1);
        } else {
            add(TokenType::character, next, index, 1);
        }
    }
    // The end token has an empty value and sits at the input length.
    add(TokenType::end, index, index, 0);
    return tokens;
}

}  // namespace vellomark::url::url_pattern
