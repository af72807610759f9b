/// @brief Matches one URL component against a compiled part list, in linear time.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "url/url_pattern_parts.h"

namespace vellomark::url::url_pattern {

/// The part list as a Thompson automaton (the regular expression the URL Pattern standard
/// generates, without the captures). Matching walks the input once, so a long URL costs no
/// recursion or backtracking. Custom regular-expression groups are not supported.
class ComponentMatcher {
  public:
    [[nodiscard]] static std::expected<ComponentMatcher, std::string> compile(
        const std::vector<Part>& parts, const PatternOptions& options);

    /// Whether the whole of `text` matches.
    [[nodiscard]] bool matches(std::string_view text) const;

  private:
    struct State {
        enum class Kind { byte, any_byte, not_byte, split, epsilon, match } kind;
        unsigned char byte = 0;
        int out = -1;
        int out1 = -1;
    };
    friend class AutomatonBuilder;

    std::vector<State> states_;
    int start_ = -1;
};

/// Parses a component's pattern string (its fixed text canonicalized by `encode`) and compiles it.
[[nodiscard]] std::expected<ComponentMatcher, std::string> compile_component(
    std::string_view pattern, const PatternOptions& options, const EncodingCallback& encode);

/// Whether a compiled protocol component matches one of the special schemes.
[[nodiscard]] bool matches_special_scheme(const ComponentMatcher& protocol);

}  // namespace vellomark::url::url_pattern
