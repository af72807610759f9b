/*
 * Compiles a URL Pattern part list into a Thompson automaton and runs it by keeping every live
 * state at once. AutomatonBuilder appends states to the matcher's vector and combines fragments
 * whose exits are left open, to be patched later to the next fragment's start. Split states branch
 * to out and out1, and epsilon states pass through to out. compile chains one fragment per part
 * and patches the last exits to a single match state. matches moves the set of live states forward
 * one byte at a time and succeeds if the match state is still live after the last byte.
 */
#include "url/url_pattern_matcher.h"

#include <functional>

namespace vellomark::url::url_pattern {

/// Builds automaton fragments: each has a start state and a list of dangling exits to patch.
class AutomatonBuilder {
  public:
    using State = ComponentMatcher::State;
    // An exit names a state and which of its two targets, out or out1, is still to be set.
    struct Exit {
        int state;
        bool second;  ///< the split's other branch
    };
    struct Fragment {
        int start;
        std::vector<Exit> exits;
    };
    using Make = std::function<Fragment()>;

    explicit AutomatonBuilder(std::vector<State>& states) : states_(states) {}

    // An epsilon state gives a neutral fragment, so `then` always has something to chain onto.
    Fragment empty() { return single({.kind = State::Kind::epsilon}); }

    // "ab" becomes byte 'a' leading to byte 'b', and only the 'b' state's out is left open.
    Fragment literal(std::string_view text) {
        if (text.empty()) {
            return empty();
        }
        Fragment fragment = single({.kind = State::Kind::byte, .byte = byte_of(text[0])});
        for (std::size_t i = 1; i < text.size(); ++i) {
            fragment = then(std::move(fragment),
                            single({.kind = State::Kind::byte, .byte = byte_of(text[i])}));
        }
        return fragment;
    }

    /// One byte other than `delimiter` (any byte when there is no delimiter).
    Fragment segment_byte(char delimiter) {
        // A delimiter of 0 means there is none, so any byte is accepted. Otherwise a not_byte
        // state accepts every byte except the delimiter.
        if (delimiter == 0) {
            return single({.kind = State::Kind::any_byte});
        }
        return single({.kind = State::Kind::not_byte, .byte = byte_of(delimiter)});
    }

    Fragment any_byte() { return single({.kind = State::Kind::any_byte}); }

    // Joins two fragments: first's open exits lead to second's start, and second's exits stay
    // open.
    Fragment then(Fragment first, Fragment second) {
        patch(first.exits, second.start);
        return {first.start, std::move(second.exits)};
    }

    // The split's out enters inner and its out1 skips it. Both paths stay open, so the fragment
    // also matches nothing.
    Fragment optional(Fragment inner) {
        const int split = add({.kind = State::Kind::split, .out = inner.start});
        inner.exits.push_back({split, true});
        return {split, std::move(inner.exits)};
    }

    // inner's exits loop back to the split, so the only open exit is the split's out1, taken after
    // zero or more rounds.
    Fragment star(Fragment inner) {
        const int split = add({.kind = State::Kind::split, .out = inner.start});
        patch(inner.exits, split);
        return {split, {{split, true}}};
    }

    // Starts at inner itself, so one round is required. The split after it either loops back or
    // leaves through out1.
    Fragment plus(Fragment inner) {
        const int split = add({.kind = State::Kind::split, .out = inner.start});
        patch(inner.exits, split);
        return {inner.start, {{split, true}}};
    }

    // The fragment is built by calling make only here, and then wrapped in the repetition that the
    // modifier names.
    Fragment modified(const Make& make, PartModifier modifier) {
        switch (modifier) {
            case PartModifier::none:
                return make();
            case PartModifier::optional:
                return optional(make());
            case PartModifier::zero_or_more:
                return star(make());
            case PartModifier::one_or_more:
                return plus(make());
        }
        // Reached only by a modifier value outside the four listed, which gets no wrapping.
        return make();
    }

    void patch(const std::vector<Exit>& exits, int target) {
        for (const Exit& exit : exits) {
            (exit.second ? states_[static_cast<std::size_t>(exit.state)].out1
                         : states_[static_cast<std::size_t>(exit.state)].out) = target;
        }
    }

    // States are referred to by index, not by pointer, because push_back may reallocate the
    // vector.
    int add(State state) {
        states_.push_back(state);
        return static_cast<int>(states_.size() - 1);
    }

  private:
    static unsigned char byte_of(char c) { return static_cast<unsigned char>(c); }

    Fragment single(State state) {
        const int index = add(state);
        return {index, {{index, false}}};
    }

    std::vector<State>& states_;
};

std::expected<ComponentMatcher, std::string> ComponentMatcher::compile(
    const std::vector<Part>& parts, const PatternOptions& options) {
    ComponentMatcher matcher;
    AutomatonBuilder build(matcher.states_);
    using Fragment = AutomatonBuilder::Fragment;

    Fragment whole = build.empty();
    for (const Part& part : parts) {
        // The whole component is refused as soon as a custom regular-expression group is met.
        if (part.type == PartType::regexp) {
            return std::unexpected("regular-expression groups are not supported: (" + part.value +
                                   ")");
        }
        Fragment piece = build.empty();
        if (part.type == PartType::fixed_text) {
            piece = build.modified([&] { return build.literal(part.value); }, part.modifier);
        } else {
            // The group's own expression: "[^<delimiter>]+?" or ".*".
            const AutomatonBuilder::Make group = [&] {
                return part.type == PartType::segment_wildcard
                           ? build.plus(build.segment_byte(options.delimiter))
                           : build.star(build.any_byte());
            };
            const bool repeated = part.modifier == PartModifier::zero_or_more ||
                                  part.modifier == PartModifier::one_or_more;
            // With no prefix or suffix, the modifier applies to the group alone.
            if (part.prefix.empty() && part.suffix.empty()) {
                piece = build.modified(group, part.modifier);
            } else if (!repeated) {
                // For '?' or none, the modifier wraps prefix, group and suffix together, so
                // "{/:id}?" matches "" or "/abc", never a lone "/".
                piece = build.modified(
                    [&] {
                        return build.then(build.then(build.literal(part.prefix), group()),
                                          build.literal(part.suffix));
                    },
                    part.modifier);
            } else {
                // prefix group (suffix prefix group)* suffix, all optional for "*".
                const AutomatonBuilder::Make repeat = [&] {
                    // With prefix "/" and modifier '+', "/:seg+" matches "/a" and "/a/b" but not
                    // "/a/" or "". For '*' the optional wrapper also admits "".
                    Fragment body = build.then(build.literal(part.prefix), group());
                    body = build.then(std::move(body),
                                      build.star(build.then(build.then(build.literal(part.suffix),
                                                                       build.literal(part.prefix)),
                                                            group())));
                    return build.then(std::move(body), build.literal(part.suffix));
                };
                piece = part.modifier == PartModifier::zero_or_more ? build.optional(repeat())
                                                                    : repeat();
            }
        }
        whole = build.then(std::move(whole), std::move(piece));
    }
    // A single match state ends every path that reaches the end of the last part.
    const int match = build.add({.kind = State::Kind::match});
    build.patch(whole.exits, match);
    matcher.start_ = whole.start;
    return matcher;
}

bool ComponentMatcher::matches(std::string_view text) const {
    std::vector<int> current;
    std::vector<int> next;
    // Each state records the generation in which it was last added. A new byte bumps the
    // generation, so the vector never has to be cleared to forget the previous step.
    std::vector<std::size_t> seen(states_.size(), 0);
    std::size_t generation = 0;
    std::vector<int> stack;

    // Adds `state` and everything reachable from it without reading a byte.
    const auto add_closure = [&](std::vector<int>& list, int state) {
        stack.push_back(state);
        while (!stack.empty()) {
            const int s = stack.back();
            stack.pop_back();
            // A negative index is an unset target and leads nowhere. A state already added in this
            // generation is skipped, which also ends loops made by star and plus.
            if (s < 0 || seen[static_cast<std::size_t>(s)] == generation) {
                continue;
            }
            seen[static_cast<std::size_t>(s)] = generation;
            const State& st = states_[static_cast<std::size_t>(s)];
            if (st.kind == State::Kind::split) {
                stack.push_back(st.out1);
                stack.push_back(st.out);
            } else if (st.kind == State::Kind::epsilon) {
                stack.push_back(st.out);
            } else {
                // Only byte-reading states and the match state enter the list; split and epsilon
                // states are followed through and never kept.
                list.push_back(s);
            }
        }
    };

    ++generation;
    add_closure(current, start_);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        ++generation;
        next.clear();
        for (const int s : current) {
            const State& st = states_[static_cast<std::size_t>(s)];
            // Each live state that accepts the byte adds its successor and everything reachable
            // from it without reading, so each byte costs at most one visit per state.
            const bool takes = (st.kind == State::Kind::byte && st.byte == byte) ||
                               st.kind == State::Kind::any_byte ||
                               (st.kind == State::Kind::not_byte && st.byte != byte);
            if (takes) {
                add_closure(next, st.out);
            }
        }
        current.swap(next);
        // With no live state left, no later byte can lead to a match, so the rest of the text is
        // not read.
        if (current.empty()) {
            return false;
        }
    }
    // "*" on "" succeeds here: the star split's out1 leads straight to the match state, which is
    // live before any byte is read.
    for (const int s : current) {
        if (states_[static_cast<std::size_t>(s)].kind == State::Kind::match) {
            return true;
        }
    }
    return false;
}

std::expected<ComponentMatcher, std::string> compile_component(std::string_view pattern,
                                                               const PatternOptions& options,
                                                               const EncodingCallback& encode) {
    const auto parts = parse_pattern_string(pattern, options, encode);
    if (!parts) {
        return std::unexpected(parts.error());
    }
    // The same options serve both the parsing and the compiling, so the delimiter chosen there
    // also limits the segment wildcards.
    return ComponentMatcher::compile(*parts, options);
}

bool matches_special_scheme(const ComponentMatcher& protocol) {
    // The six names are tried one at a time, so a protocol pattern such as "*" or "http{s}?"
    // counts as special, while "mailto" does not.
    for (const std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
        if (protocol.matches(scheme)) {
            return true;
        }
    }
    return false;
}

}  // namespace vellomark::url::url_pattern
