/// @brief Glob patterns for window and web-view labels: "*", "?" and "[...]" sets.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vellomark::url {

/// "*" matches any run of characters, "?" one character, "[abc]", "[a-z]" one of a set and
/// "[!abc]" one outside it ("]" right after "[" or "[!" is a member); everything else matches
/// itself, case-sensitively. Characters are Unicode code points.
class GlobPattern {
  public:
    /// Fails for an unclosed "[".
    [[nodiscard]] static std::expected<GlobPattern, std::string> compile(std::string_view pattern);

    [[nodiscard]] bool matches(std::string_view text) const;

  private:
    struct Range {
        char32_t first;
        char32_t last;
    };
    struct Token {
        enum class Kind { literal, any_one, any_run, set } kind;
        char32_t literal = 0;
        bool negated = false;
        std::vector<Range> ranges{};
    };

    [[nodiscard]] static bool matches_one(const Token& token, char32_t c);

    std::vector<Token> tokens_;
};

}  // namespace vellomark::url
