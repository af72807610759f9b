/*
 * Splits a constructor string into the components of a UrlPatternInit by running a state machine
 * over its lenient token list. The input is decoded into code points and tokenized, and the tokens
 * are walked one at a time. Each state watches for the plain character that ends its component
 * (":" after the scheme, "@", ":" before the port, "/", "?", "#"), and change_state cuts the text
 * from component_start_ to the current token into that component. Tokens inside "{...}" never end
 * a component. The protocol is compiled as soon as it is cut, so that the later choices of
 * authority and default pathname can depend on whether it can match a special scheme.
 */
#include "url/url_pattern_init.h"

#include <vector>

#include "common/utf8.h"
#include "url/url_pattern_canonical.h"
#include "url/url_pattern_matcher.h"
#include "url/url_pattern_tokenizer.h"

namespace vellomark::url::url_pattern {
namespace {

/// In the order of the components in a URL: the comparisons in change_state rely on it.
enum class State {
    // init only looks ahead for a scheme's ':' and owns no component; done stops the walk.
    init,
    protocol,
    authority,
    username,
    password,
    hostname,
    port,
    pathname,
    search,
    hash,
    done,
};

class ConstructorParser {
  public:
    explicit ConstructorParser(std::u32string input) : input_(std::move(input)) {}

    // Runs the state machine over the whole token list and returns the components it cut, or the
    // first tokenizer or protocol error.
    std::expected<UrlPatternInit, std::string> parse() {
        // Lenient tokenizing turns characters that would otherwise be errors into invalid_char
        // tokens, which is_char still treats as plain text.
        auto tokens = tokenize(input_, TokenizePolicy::lenient);
        if (!tokens) {
            return std::unexpected(tokens.error());
        }
        tokens_ = std::move(*tokens);
        while (index_ < tokens_.size()) {
            // Each round starts with a step of one token. change_state, rewind and
            // rewind_and_set_state set increment_ to 0, so the `index_ += increment_` after them
            // leaves index_ exactly where they placed it.
            increment_ = 1;
            if (tokens_[index_].type == TokenType::end) {
                // Reaching the end still in init means no scheme's ':' was seen. The walk rewinds
                // to the first token and re-reads the input as a search, a hash or a path.
                if (state_ == State::init) {
                    // No scheme: a relative pattern, which starts at its search, hash or path.
                    rewind();
                    if (is_hash_prefix()) {
                        change_state(State::hash, 1);
                    } else if (is_search_prefix()) {
                        change_state(State::search, 1);
                    } else {
                        change_state(State::pathname, 0);
                    }
                    index_ += increment_;
                    continue;
                }
                if (state_ == State::authority) {
                    rewind_and_set_state(State::hostname);  // no "@": no username or password
                    index_ += increment_;
                    continue;
                }
                // The end token flushes the component being read into result_ through
                // change_state.
                change_state(State::done, 0);
                break;
            }
            // Inside a "{...}" group, tokens are skipped without calling step, so a ':' or '/' in
            // a group stays in the current component. The closing token lowers the depth and then
            // reaches step like any other token.
            if (tokens_[index_].type == TokenType::open) {
                ++group_depth_;
                index_ += increment_;
                continue;
            }
            if (group_depth_ > 0) {
                if (tokens_[index_].type == TokenType::close) {
                    --group_depth_;
                } else {
                    index_ += increment_;
                    continue;
                }
            }
            if (auto stepped = step(); !stepped) {
                return std::unexpected(stepped.error());
            }
            index_ += increment_;
        }
        // A hostname with no port gets port "", meaning the default port, rather than staying a
        // wildcard.
        if (result_.hostname && !result_.port) {
            result_.port = "";
        }
        return std::move(result_);
    }

  private:
    std::expected<void, std::string> step() {
        switch (state_) {
            case State::init:
                // On the first plain ':', the walk rewinds to the start and re-reads the same
                // tokens in the protocol state, where that ':' will cut the scheme.
                if (is_protocol_suffix()) {
                    rewind_and_set_state(State::protocol);
                }
                break;
            case State::protocol:
                if (is_protocol_suffix()) {
                    // The scheme text is compiled only to learn whether it can match a special
                    // scheme; the compiled matcher is then discarded.
                    auto protocol =
                        compile_component(make_component_string(), {}, canonicalize_protocol);
                    if (!protocol) {
                        return std::unexpected(protocol.error());
                    }
                    special_ = matches_special_scheme(*protocol);
                    State next = State::pathname;
                    std::size_t skip = 1;
                    // "://" skips the ':' and both slashes into the authority. A special scheme
                    // without "//" (as in "https:h") still reads an authority. Any other scheme
                    // goes straight to an opaque pathname.
                    if (next_is_authority_slashes()) {
                        next = State::authority;
                        skip = 3;
                    } else if (special_) {
                        next = State::authority;
                    }
                    change_state(next, skip);
                }
                break;
            case State::authority:
                // Which comes first decides how the authority is read. An "@" means userinfo comes
                // first, so the authority is re-read as username. A "/", "?" or "#" before any "@"
                // means there is no userinfo, so it is re-read as hostname.
                if (is_char(index_, "@")) {
                    rewind_and_set_state(State::username);
                } else if (is_char(index_, "/") || is_search_prefix() || is_hash_prefix()) {
                    rewind_and_set_state(State::hostname);
                }
                break;
            case State::username:
                if (is_char(index_, ":")) {
                    change_state(State::password, 1);
                } else if (is_char(index_, "@")) {
                    change_state(State::hostname, 1);
                }
                break;
            case State::password:
                if (is_char(index_, "@")) {
                    change_state(State::hostname, 1);
                }
                break;
            case State::hostname:
                // Bracket depth is tracked so that the colons in "[::1]" are not taken as the
                // start of the port.
                if (is_char(index_, "[")) {
                    ++ipv6_bracket_depth_;
                } else if (is_char(index_, "]")) {
                    --ipv6_bracket_depth_;
                } else if (is_char(index_, ":") && ipv6_bracket_depth_ == 0) {
                    change_state(State::port, 1);
                } else if (is_char(index_, "/")) {
                    change_state(State::pathname, 0);
                } else if (is_search_prefix()) {
                    change_state(State::search, 1);
                } else if (is_hash_prefix()) {
                    change_state(State::hash, 1);
                }
                break;
            case State::port:
                if (is_char(index_, "/")) {
                    change_state(State::pathname, 0);
                } else if (is_search_prefix()) {
                    change_state(State::search, 1);
                } else if (is_hash_prefix()) {
                    change_state(State::hash, 1);
                }
                break;
            case State::pathname:
                if (is_search_prefix()) {
                    change_state(State::search, 1);
                } else if (is_hash_prefix()) {
                    change_state(State::hash, 1);
                }
                break;
            case State::search:
                if (is_hash_prefix()) {
                    change_state(State::hash, 1);
                }
                break;
            case State::hash:
            case State::done:
                break;
        }
        return {};
    }

    // Maps a state to the result field it fills. init, authority and done own no field and give
    // nullptr.
    std::optional<std::string>* component(State state) {
        switch (state) {
            case State::protocol:
                return &result_.protocol;
            case State::username:
                return &result_.username;
            case State::password:
                return &result_.password;
            case State::hostname:
                return &result_.hostname;
            case State::port:
                return &result_.port;
            case State::pathname:
                return &result_.pathname;
            case State::search:
                return &result_.search;
            case State::hash:
                return &result_.hash;
            default:
                return nullptr;
        }
    }

    // Saves the text read so far into the current state's field, fills the skipped components,
    // then moves to new_state past `skip` tokens.
    void change_state(State new_state, std::size_t skip) {
        if (auto* slot = component(state_)) {
            *slot = make_component_string();
        }
        if (state_ != State::init && new_state != State::done) {
            // Components between the last one given and a later one are empty, not wildcards.
            // The states run in URL order, so "before the hostname" is `state_ <= password`.
            if (state_ <= State::password && new_state >= State::port && !result_.hostname) {
                result_.hostname = "";
            }
            if (state_ <= State::port && new_state >= State::search && !result_.pathname) {
                result_.pathname = special_ ? "/" : "";
            }
            if (state_ <= State::pathname && new_state == State::hash && !result_.search) {
                result_.search = "";
            }
        }
        state_ = new_state;
        index_ += skip;
        // The next component begins after the skipped delimiter tokens. Setting increment_ to 0
        // stops the main loop from moving on one token further.
        component_start_ = index_;
        increment_ = 0;
    }

    // Goes back to the start of the current component. init and authority only learn what they
    // were reading after looking ahead, so they re-read those tokens in the right state.
    void rewind() {
        index_ = component_start_;
        increment_ = 0;
    }

    void rewind_and_set_state(State state) {
        rewind();
        state_ = state;
    }

    const Token& safe_token(std::size_t index) const {
        // An index past the end gives the last token, so look-ahead such as index_ + 2 never reads
        // out of range.
        return index < tokens_.size() ? tokens_[index] : tokens_.back();
    }

    /// A token standing for `value` as plain text, not as pattern syntax.
    bool is_char(std::size_t index, std::string_view value) const {
        const Token& token = safe_token(index);
        return token.value == value &&
               (token.type == TokenType::character || token.type == TokenType::escaped_char ||
                token.type == TokenType::invalid_char);
    }

    bool is_protocol_suffix() const { return is_char(index_, ":"); }
    bool is_hash_prefix() const { return is_char(index_, "#"); }

    bool is_search_prefix() const {
        if (is_char(index_, "?")) {
            return true;
        }
        // A "?" that is not a plain character is pattern syntax. Only at index 0 can it still
        // start the search. After a name, regexp, group close or "*" it is that token's modifier,
        // so "/:id?" keeps its "?" in the pathname.
        if (tokens_[index_].value != "?") {
            return false;
        }
        if (index_ == 0) {
            return true;
        }
        // A "?" right after a group is that group's modifier.
        const TokenType previous = safe_token(index_ - 1).type;
        return previous != TokenType::name && previous != TokenType::regexp &&
               previous != TokenType::close && previous != TokenType::asterisk;
    }

    bool next_is_authority_slashes() const {
        // Both of the next two tokens must be plain '/', so "https:/h" does not count as "://".
        return is_char(index_ + 1, "/") && is_char(index_ + 2, "/");
    }

    std::string make_component_string() const {
        // Token indexes count code points, so the slice is taken from the decoded input and
        // re-encoded as UTF-8. The end of the slice is where the current token starts, so the
        // delimiter is left out.
        const std::size_t start = safe_token(component_start_).index;
        const std::size_t end = tokens_[index_].index;
        return encode_utf8(std::u32string_view(input_).substr(start, end - start));
    }

    std::u32string input_;
    std::vector<Token> tokens_;
    UrlPatternInit result_;
    std::size_t component_start_ = 0;
    std::size_t index_ = 0;
    // Number of tokens the main loop advances after a round. change_state and rewind set it to 0.
    std::size_t increment_ = 1;
    std::size_t group_depth_ = 0;
    int ipv6_bracket_depth_ = 0;  // may dip below 0 on a stray "]", as the standard allows
    // Set when the protocol is compiled. It picks "/" rather than "" as the filled-in pathname in
    // change_state.
    bool special_ = false;
    State state_ = State::init;
};

}  // namespace

std::expected<UrlPatternInit, std::string> parse_constructor_string(std::string_view input) {
    // Invalid UTF-8 is decoded lossily rather than rejected, and parsing then runs on code points.
    return ConstructorParser(decode_utf8_lossy(input)).parse();
}

}  // namespace vellomark::url::url_pattern
