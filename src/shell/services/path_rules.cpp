/*
 * POSIX path arithmetic on plain strings, with '/' as the only separator and no file-system
 * access. normalize_path, join_paths and resolve_paths each build one slash-joined string and
 * reduce it through normalize_parts, then put back the leading '/' (and, in normalize_path, a
 * trailing one). dirname and basename scan the text directly, and extname works on basename's
 * result.
 */
#include "shell/services/path_rules.h"

#include <vector>

namespace vellomark::shell::services {
namespace {

// The parts of `path` without empty ones and ".", with ".." taking off the part before it.
std::string normalize_parts(std::string_view path, bool allow_above_root) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The <= bound lets a trailing '/' yield one last empty part; after the final part start
    // becomes size()+1 and the loop stops. "a/./b/../c" gives "a/c".
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const auto part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." with nothing to cancel is kept in relative paths and dropped in absolute
            // ones, since nothing lies above the root: "/../a" gives "a", while "../../a" keeps
            // both.
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (allow_above_root) {
                parts.push_back(part);
            }
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (const auto part : parts) {
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize_path(std::string_view path) {
    if (path.empty()) return ".";
    const bool absolute = is_absolute(path);
    const bool trailing = path.back() == '/';
    std::string out = normalize_parts(path, !absolute);
    // "a/.." gives "." and "a/../" gives "./"; an absolute path that collapses to nothing gives
    // "/".
    if (out.empty()) {
        if (absolute) return "/";
        return trailing ? "./" : ".";
    }
    if (trailing) out += '/';
    return absolute ? "/" + out : out;
}

std::string join_paths(std::span<const std::string> parts) {
    std::string joined;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        if (!joined.empty()) joined += '/';
        joined += part;
    }
    // Only the first non-empty part decides whether the result is absolute: {"a", "", "/b"} joins
    // to "a//b" and normalizes to "a/b".
    return joined.empty() ? "." : normalize_path(joined);
}

std::string resolve_paths(std::span<const std::string> parts, std::string_view cwd) {
    std::string resolved;
    bool absolute = false;
    // Parts are prepended from the right until one is absolute, so earlier ones are ignored:
    // {"/x", "/z", "w"} becomes "/z/w/", whose trailing slash normalize_parts drops.
    for (auto i = parts.size(); i-- > 0 && !absolute;) {
        if (parts[i].empty()) continue;
        resolved = parts[i] + "/" + resolved;
        absolute = is_absolute(parts[i]);
    }
    if (!absolute) {
        resolved = std::string(cwd) + "/" + resolved;
        absolute = is_absolute(cwd);
    }
    std::string out = normalize_parts(resolved, !absolute);
    if (absolute) return "/" + out;
    return out.empty() ? "." : out;
}

std::string dirname(std::string_view path) {
    if (path.empty()) return ".";
    const bool root = path.front() == '/';
    std::size_t end = 0;
    bool matched_slash = true;
    // Trailing slashes are skipped, then the first slash before a non-slash is the cut: "/a/b/"
    // cuts at 2 and gives "/a". Index 0 is left to the root check.
    for (auto i = path.size() - 1; i >= 1; --i) {
        if (path[i] == '/') {
            if (!matched_slash) {
                end = i;
                break;
            }
        } else {
            matched_slash = false;
        }
    }
    if (end == 0) return root ? "/" : ".";
    if (root && end == 1) return "//";
    return std::string(path.substr(0, end));
}

std::string basename(std::string_view path, std::string_view suffix) {
    // The last part: [start, end) with trailing slashes left out.
    auto end = path.size();
    while (end > 0 && path[end - 1] == '/') --end;
    // For an empty or all-slash path end is 0, start is forced to 0 and the part is empty.
    auto start = path.rfind('/', end == 0 ? 0 : end - 1);
    start = start == std::string_view::npos || end == 0 ? 0 : start + 1;
    auto part = path.substr(start, end - start);
    if (!suffix.empty() && part.size() > suffix.size() && part.ends_with(suffix)) {
        part.remove_suffix(suffix.size());
    }
    return std::string(part);
}

std::string extname(std::string_view path) {
    const auto part = basename(path);
    const auto dot = part.rfind('.');
    if (dot == std::string::npos || dot == 0 || part == "..") return {};
    // A part made of dots only before its last dot ("..a" gives ".a") still counts as a name.
    return part.substr(dot);
}

}  // namespace vellomark::shell::services
