/*
 * Turns one URL Pattern component string into a list of parts. parse_pattern_string decodes the
 * input lossily to code points, tokenizes it strictly and hands the tokens to PatternParser, which
 * walks them once from front to back. Plain characters and escapes collect in a pending buffer.
 * That buffer is flushed through the encoding callback as a fixed_text part whenever a group or
 * the end is reached. Named groups, regexp groups, wildcards and {...} groups become parts with
 * their prefix, suffix and modifier, and unnamed ones get numeric names from a counter. Any
 * tokenizer, encoding or duplicate-name failure comes back as the error string.
 */
#include "url/url_pattern_parts.h"

#include <optional>

#include "common/utf8.h"
#include "url/url_pattern_tokenizer.h"

namespace vellomark::url::url_pattern {
namespace {

// The regexp a bare "*" stands for; a group whose regexp equals it is stored as full_wildcard with
// an empty value.
constexpr std::string_view kFullWildcardRegexp = ".*";

// Puts a backslash before each regexp syntax character and "/", so a "." becomes backslash-dot and
// a delimiter is matched literally inside a character class.
std::string escape_regexp(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// Holds the token list and a read index. Each try_consume advances only on a type match, so the
// order of the try_consume calls in parse decides how a token sequence is read. parts_ is the
// output and pending_ the fixed text not yet emitted.
class PatternParser {
  public:
    // The segment wildcard is computed once here because add_part compares every group's regexp
    // with it to pick segment_wildcard.
    PatternParser(std::vector<Token> tokens, const PatternOptions& options,
                  const EncodingCallback& encode)
        : tokens_(std::move(tokens)),
          options_(options),
          encode_(encode),
          segment_wildcard_(segment_wildcard_regexp(options)) {}

    // Each round either consumes at least one token or returns; consuming the final end token
    // brings index_ to tokens_.size() and ends the loop.
    std::expected<std::vector<Part>, std::string> parse() {
        while (index_ < tokens_.size()) {
            // A character directly followed by :name, (regexp) or "*" is a prefix candidate for
            // that group, e.g. the "/" in "/:id".
            const auto char_token = try_consume(TokenType::character);
            auto name_token = try_consume(TokenType::name);
            auto regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
            if (name_token || regexp_or_wildcard) {
                std::string prefix = char_token ? char_token->value : "";
                // Only the options' prefix character may stay as the group's prefix; any other,
                // e.g. "-" in "-:id" for a path, goes back into the fixed text and the group gets
                // no prefix.
                if (!prefix.empty() &&
                    (options_.prefix == 0 || prefix != std::string(1, options_.prefix))) {
                    pending_ += prefix;
                    prefix.clear();
                }
                // Fixed text before the group is flushed first so that parts keep their order.
                if (auto added = add_pending_part(); !added) {
                    return std::unexpected(added.error());
                }
                const auto modifier = try_consume_modifier();
                if (auto added = add_part(prefix, name_token, regexp_or_wildcard, "", modifier);
                    !added) {
                    return std::unexpected(added.error());
                }
                continue;
            }
            // A character not followed by a group, or an escaped char, is plain fixed text.
            auto fixed = char_token ? char_token : try_consume(TokenType::escaped_char);
            if (fixed) {
                pending_ += fixed->value;
                continue;
            }
            // The {prefix group suffix} form: text before the group is its prefix, text after it
            // is its suffix, both taken literally.
            if (try_consume(TokenType::open)) {
                const std::string prefix = consume_text();
                name_token = try_consume(TokenType::name);
                regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
                const std::string suffix = consume_text();
                if (!try_consume(TokenType::close)) {
                    return std::unexpected("invalid pattern: \"{\" without its \"}\"");
                }
                const auto modifier = try_consume_modifier();
                if (auto added = add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier);
                    !added) {
                    return std::unexpected(added.error());
                }
                continue;
            }
            // Anything else (a close, a stray modifier, the end) first ends the fixed text; only
            // end is accepted here, so a lone "}" or "?" fails.
            if (auto added = add_pending_part(); !added) {
                return std::unexpected(added.error());
            }
            if (!try_consume(TokenType::end)) {
                return std::unexpected("invalid pattern: unexpected \"" + tokens_[index_].value +
                                       "\" at position " + std::to_string(tokens_[index_].index));
            }
        }
        return std::move(parts_);
    }

  private:
    // Advances past the current token only when it has the given type; past the last token it
    // gives nothing.
    std::optional<Token> try_consume(TokenType type) {
        if (index_ >= tokens_.size() || tokens_[index_].type != type) {
            return std::nullopt;
        }
        return tokens_[index_++];
    }

    // "?" and "+" come as other_modifier and "*" as asterisk, so a "*" right after a group is read
    // as its modifier, not as a new wildcard.
    std::optional<Token> try_consume_modifier() {
        auto token = try_consume(TokenType::other_modifier);
        return token ? token : try_consume(TokenType::asterisk);
    }

    // After a name only "(regexp)" may follow, and a "*" there is left for the modifier check, so
    // ":a*" is a name with zero_or_more; without a name a "*" is a full wildcard group.
    std::optional<Token> try_consume_regexp_or_wildcard(const std::optional<Token>& name_token) {
        auto token = try_consume(TokenType::regexp);
        if (!name_token && !token) {
            token = try_consume(TokenType::asterisk);
        }
        return token;
    }

    // Joins consecutive characters and escaped chars, already unescaped, into one string; it stops
    // at the first other token and may give empty text.
    std::string consume_text() {
        std::string text;
        while (true) {
            auto token = try_consume(TokenType::character);
            if (!token) {
                token = try_consume(TokenType::escaped_char);
            }
            if (!token) {
                return text;
            }
            text += token->value;
        }
    }

    // pending_ is cleared only after the callback succeeds; on failure it is left as is and the
    // error is returned.
    std::expected<void, std::string> add_pending_part() {
        if (pending_.empty()) {
            return {};
        }
        auto encoded = encode_(pending_);
        if (!encoded) {
            return std::unexpected(encoded.error());
        }
        pending_.clear();
        parts_.push_back({.type = PartType::fixed_text, .value = std::move(*encoded)});
        return {};
    }

    std::expected<void, std::string> add_part(const std::string& prefix,
                                              const std::optional<Token>& name_token,
                                              const std::optional<Token>& regexp_or_wildcard,
                                              const std::string& suffix,
                                              const std::optional<Token>& modifier_token) {
        PartModifier modifier = PartModifier::none;
        if (modifier_token) {
            // The modifier text picks the kind: "?" optional, "*" zero_or_more, anything else
            // ("+") one_or_more.
            modifier = modifier_token->value == "?"   ? PartModifier::optional
                       : modifier_token->value == "*" ? PartModifier::zero_or_more
                                                      : PartModifier::one_or_more;
        }
        // The prefix is added unencoded; it is encoded together with the rest of pending_ when
        // that is flushed.
        if (!name_token && !regexp_or_wildcard && modifier == PartModifier::none) {
            pending_ += prefix;  // a plain "{text}" group joins the fixed text around it
            return {};
        }
        if (auto added = add_pending_part(); !added) {
            return added;
        }
        // A text-only group with a modifier, e.g. "{abc}?", becomes its own fixed_text part
        // carrying that modifier; "{}?" adds nothing.
        if (!name_token && !regexp_or_wildcard) {
            if (prefix.empty()) {
                return {};
            }
            auto encoded = encode_(prefix);
            if (!encoded) {
                return std::unexpected(encoded.error());
            }
            parts_.push_back(
                {.type = PartType::fixed_text, .value = std::move(*encoded), .modifier = modifier});
            return {};
        }
        std::string regexp_value;
        // A name alone matches one segment, an asterisk the full wildcard, and otherwise the
        // regexp text is used as written.
        if (!regexp_or_wildcard) {
            regexp_value = segment_wildcard_;
        } else if (regexp_or_wildcard->type == TokenType::asterisk) {
            regexp_value = kFullWildcardRegexp;
        } else {
            regexp_value = regexp_or_wildcard->value;
        }
        PartType type = PartType::regexp;
        // The match is by text, so a written regexp identical to segment_wildcard_ or to ".*" is
        // stored as that wildcard type.
        if (regexp_value == segment_wildcard_) {
            type = PartType::segment_wildcard;
            regexp_value.clear();
        } else if (regexp_value == kFullWildcardRegexp) {
            type = PartType::full_wildcard;
            regexp_value.clear();
        }
        std::string name;
        if (name_token) {
            name = name_token->value;
        } else {
            name = std::to_string(next_numeric_name_++);
        }
        // Every earlier part is scanned; a repeated name fails the whole parse.
        for (const Part& part : parts_) {
            if (part.name == name) {
                return std::unexpected("invalid pattern: duplicate group name \"" + name + "\"");
            }
        }
        // Prefix and suffix are encoded separately, empty ones included, and the first failure is
        // the one reported.
        auto encoded_prefix = encode_(prefix);
        auto encoded_suffix = encode_(suffix);
        if (!encoded_prefix || !encoded_suffix) {
            return std::unexpected(!encoded_prefix ? encoded_prefix.error()
                                                   : encoded_suffix.error());
        }
        parts_.push_back({.type = type,
                          .value = std::move(regexp_value),
                          .modifier = modifier,
                          .name = std::move(name),
                          .prefix = std::move(*encoded_prefix),
                          .suffix = std::move(*encoded_suffix)});
        return {};
    }

    std::vector<Token> tokens_;
    // Both are references, so the caller's options and callback must outlive the parser.
    const PatternOptions& options_;
    const EncodingCallback& encode_;
    std::string segment_wildcard_;
    std::vector<Part> parts_;
    // Fixed text gathered since the last part, not yet encoded.
    std::string pending_;
    // Position of the next unconsumed token.
    std::size_t index_ = 0;
    std::size_t next_numeric_name_ = 0;
};

}  // namespace

// For a "/" delimiter this gives "[^" + backslash-slash + "]+?"; with no delimiter the class holds
// nothing between "[^" and "]".
std::string segment_wildcard_regexp(const PatternOptions& options) {
    const std::string delimiter = options.delimiter != 0 ? std::string(1, options.delimiter) : "";
    return "[^" + escape_regexp(delimiter) + "]+?";
}

std::expected<std::vector<Part>, std::string> parse_pattern_string(std::string_view input,
                                                                   const PatternOptions& options,
                                                                   const EncodingCallback& encode) {
    // Invalid UTF-8 is decoded lossily, not rejected; under the strict policy any tokenizer error
    // ends the parse.
    auto tokens = tokenize(decode_utf8_lossy(input), TokenizePolicy::strict);
    if (!tokens) {
        return std::unexpected(tokens.error());
    }
    return PatternParser(std::move(*tokens), options, encode).parse();
}

}  // namespace vellomark::url::url_pattern
