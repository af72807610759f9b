/*
 * Rejects NUL, root and drive prefixes, then walks the name component by component, counting
 * depth. The name is returned unchanged only if ".." never climbs above the top.
 */
#include "zip/safe_path.h"

#include <cstddef>

namespace vellomark::zip {

namespace {
bool is_separator(char c) { return c == '/' || c == '\\'; }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}  // namespace

std::optional<std::string> safe_relative_path(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    if (!name.empty() && is_separator(name.front())) {
        return std::nullopt;
    }
    if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') {
        return std::nullopt;
    }
    std::size_t depth = 0;
    std::size_t start = 0;
    // The <= also checks the part after the last separator. Empty and "." parts leave depth alone.
    // "a/../../b" fails at its second "..", while "a//./b" passes.
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !is_separator(name[end])) {
            ++end;
        }
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            if (depth == 0) {
                return std::nullopt;
            }
            --depth;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return std::string(name);
}

}  // namespace vellomark::zip
