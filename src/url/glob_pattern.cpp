/*
 * Compiles a glob into a flat token list and matches text against it one code point at a time.
 * Both pattern and text are decoded with decode_utf8_lossy, so invalid bytes become U+FFFD on
 * either side. matches calls matches_one for every token except "*", which it handles itself by
 * backtracking.
 */
#include "url/glob_pattern.h"

#include "common/utf8.h"

namespace vellomark::url {

std::expected<GlobPattern, std::string> GlobPattern::compile(std::string_view pattern) {
    const std::u32string chars = decode_utf8_lossy(pattern);
    GlobPattern glob;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (c == U'*') {
            // Consecutive "*" collapse into one any_run, so "a**b" compiles to three tokens and
            // backtracking has only one star to return to.
            if (glob.tokens_.empty() || glob.tokens_.back().kind != Token::Kind::any_run) {
                glob.tokens_.push_back({.kind = Token::Kind::any_run});
            }
        } else if (c == U'?') {
            glob.tokens_.push_back({.kind = Token::Kind::any_one});
        } else if (c == U'[') {
            Token set{.kind = Token::Kind::set};
            std::size_t j = i + 1;
            if (j < chars.size() && chars[j] == U'!') {
                set.negated = true;
                ++j;
            }
            const std::size_t first_member = j;
            for (; j < chars.size() && (chars[j] != U']' || j == first_member); ++j) {
                // A "-" forms a range only when a member follows it, so "[a-]" holds "a" and "-".
                if (j + 2 < chars.size() && chars[j + 1] == U'-' && chars[j + 2] != U']') {
                    set.ranges.push_back({chars[j], chars[j + 2]});
                    j += 2;
                } else {
                    set.ranges.push_back({chars[j], chars[j]});
                }
            }
            if (j >= chars.size()) {
                return std::unexpected("invalid glob pattern \"" + std::string(pattern) +
                                       "\": unclosed \"[\"");
            }
            glob.tokens_.push_back(std::move(set));
            // j is on the closing "]" here, and the outer loop's ++i steps past it.
            i = j;
        } else {
            glob.tokens_.push_back({.kind = Token::Kind::literal, .literal = c});
        }
    }
    return glob;
}

bool GlobPattern::matches_one(const Token& token, char32_t c) {
    switch (token.kind) {
        case Token::Kind::literal:
            return c == token.literal;
        case Token::Kind::any_one:
            return true;
        case Token::Kind::any_run:
            // Never reached for "*", because matches consumes any_run tokens before calling this.
            return false;
        case Token::Kind::set: {
            bool member = false;
            for (const Range& range : token.ranges) {
                member = member || (c >= range.first && c <= range.last);
            }
            // Membership is flipped by negated: for "[!a-c]", "d" is in no range and so matches.
            return member != token.negated;
        }
    }
    return false;
}

bool GlobPattern::matches(std::string_view text_bytes) const {
    const std::u32string text = decode_utf8_lossy(text_bytes);
    // Greedy matching that returns to the last "*" on a mismatch: linear for one "*", and never
    // worse than tokens x text.
    std::size_t t = 0;
    std::size_t p = 0;
    std::size_t star_token = tokens_.size();
    std::size_t star_text = 0;
    while (t < text.size()) {
        if (p < tokens_.size() && tokens_[p].kind == Token::Kind::any_run) {
            star_token = p++;
            star_text = t;
        } else if (p < tokens_.size() && matches_one(tokens_[p], text[t])) {
            ++p;
            ++t;
        } else if (star_token != tokens_.size()) {
            // On a mismatch, the last "*" takes one more character and matching resumes after it.
            // With "a*b" on "abxb", the star first takes nothing, then grows past "x" until the
            // final "b" matches.
            p = star_token + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    // Once the text is used up, only trailing "*" tokens may remain, each matching an empty run,
    // so an empty pattern matches only empty text.
    while (p < tokens_.size() && tokens_[p].kind == Token::Kind::any_run) {
        ++p;
    }
    return p == tokens_.size();
}

}  // namespace vellomark::url
