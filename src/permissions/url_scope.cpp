/*
 * Decides whether a page may open a URL by testing it against the denied and allowed scope values
 * of the URL-opening service.
 */
#include "permissions/url_scope.h"

#include <algorithm>

#include "url/glob_pattern.h"

namespace vellomark::permissions {
namespace {

bool value_matches(const nlohmann::json& value, std::string_view url,
                   std::optional<std::string_view> program) {
    // No value carries a program rule, so a value allows the default program alone.
    if (program) return false;
    if (!value.is_object()) return false;
    auto pattern = value.find("url");
    if (pattern == value.end() || !pattern->is_string()) return false;
    // A pattern that does not compile matches nothing, in the denied list as well as the allowed
    // list.
    auto glob = url::GlobPattern::compile(pattern->get_ref<const std::string&>());
    return glob && glob->matches(url);
}

bool any_matches(const std::vector<nlohmann::json>& values, std::string_view url,
                 std::optional<std::string_view> program) {
    return std::ranges::any_of(
        values, [&](const nlohmann::json& value) { return value_matches(value, url, program); });
}

}  // namespace

std::expected<void, std::string> check_url_scope(const ServiceScope& scope, std::string_view url,
                                                 std::optional<std::string_view> program) {
    if (!any_matches(scope.denied, url, program) && any_matches(scope.allowed, url, program)) {
        return {};
    }
    std::string refusal = "Not allowed to open url ";
    refusal += url;
    if (program) {
        refusal += " with ";
        refusal += *program;
    }
    return std::unexpected(std::move(refusal));
}

}  // namespace vellomark::permissions
