/// @brief Parses one URL Pattern component string into its part list.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vellomark::url::url_pattern {

enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class PartModifier { none, optional, zero_or_more, one_or_more };

struct Part {
    PartType type = PartType::fixed_text;
    std::string value{};  ///< fixed text, or the regular expression of a regexp part
    PartModifier modifier = PartModifier::none;
    std::string name{};
    std::string prefix{};
    std::string suffix{};
};

/// Per-component settings: the segment delimiter ("/" for paths, "." for host names) and the
/// automatic prefix ("/" for paths); 0 when there is none.
struct PatternOptions {
    char delimiter = 0;
    char prefix = 0;
};

/// Canonicalizes a piece of fixed text of one component, or fails.
using EncodingCallback = std::function<std::expected<std::string, std::string>(std::string_view)>;

[[nodiscard]] std::expected<std::vector<Part>, std::string> parse_pattern_string(
    std::string_view input, const PatternOptions& options, const EncodingCallback& encode);

/// "[^" + the escaped delimiter + "]+?": what a named group matches by default.
[[nodiscard]] std::string segment_wildcard_regexp(const PatternOptions& options);

}  // namespace vellomark::url::url_pattern
