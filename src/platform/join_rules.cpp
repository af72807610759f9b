/*
 * Joins a path and a part with one separator, through a shared helper that only the Windows and
 * POSIX forms configure. An empty left adds no separator, so join_windows("", "x") gives "x".
 */
#include "platform/join_rules.h"

namespace vellomark::platform {
namespace {

std::string join_with(std::string_view left, std::string_view part, char separator,
                      std::string_view ends_that_count) {
    std::string out;
    out.reserve(left.size() + 1 + part.size());
    out.append(left);
    // For example, join_posix("a/", "b") gives "a/b", while join_posix("a\\", "b") gives "a\\/b",
    // since only "/" counts as a separator there.
    if (!left.empty() && ends_that_count.find(left.back()) == std::string_view::npos) {
        out.push_back(separator);
    }
    out.append(part);
    return out;
}

}  // namespace

std::string join_windows(std::string_view left, std::string_view part) {
    return join_with(left, part, '\\', "\\/");
}

std::string join_posix(std::string_view left, std::string_view part) {
    return join_with(left, part, '/', "/");
}

}  // namespace vellomark::platform
