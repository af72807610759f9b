/*
 * Registers the path.* page services on a ServiceTable. Most are thin wrappers: on_path and
 * on_paths read the "path" text or the "paths" list, return a read error unchanged, and turn the
 * rule's result into JSON. path.resolve_directory and path.resolve call the PathEnvironment's
 * functions at each call, so they use the user's folders and working folder as they are at that
 * moment.
 */
#include "shell/services/path_services.h"

#include "shell/services/path_rules.h"

namespace vellomark::shell::services {
namespace {

// A handler over one "path" text.
template <typename Rule>
ServiceHandler on_path(Rule rule) {
    return [rule](const ServiceCall& call) -> ServiceResult {
        auto path = call.args.text("path");
        if (!path) return std::unexpected(path.error());
        return nlohmann::json(rule(*path));
    };
}

// A handler over the "paths" list.
template <typename Rule>
ServiceHandler on_paths(Rule rule) {
    return [rule](const ServiceCall& call) -> ServiceResult {
        auto paths = call.args.texts("paths");
        if (!paths) return std::unexpected(paths.error());
        return nlohmann::json(rule(*paths));
    };
}

}  // namespace

void add_path_services(ServiceTable& table, PathEnvironment environment) {
    table.add("path.resolve_directory", [environment](const ServiceCall& call) -> ServiceResult {
        auto name = call.args.text("directory");
        if (!name) return std::unexpected(name.error());
        auto below = call.args.optional_text("path");
        if (!below) return std::unexpected(below.error());
        auto base = base_directory(environment.folders(), *name);
        if (!base) return std::unexpected(base.error());
        // An absent, null or empty "path" answers the base directory itself.
        if (!*below || (*below)->empty()) return nlohmann::json(*base);
        // A page names a place inside the folder, never one beside or above it.
        const auto inside = normalize_path(**below);
        // normalize_path keeps ".." only at the front of a relative path, so a climb shows up
        // here: "a/../../b" becomes "../b" and is refused, while "a/../b" becomes "b" and is
        // allowed.
        if (is_absolute(inside) || inside == ".." || inside.starts_with("../")) {
            return std::unexpected(call.args.invalid("path", "the path leaves the base directory"));
        }
        const std::string parts[] = {*base, inside};
        // join_paths normalizes again and keeps a trailing '/': base "/home/u" with "notes/" gives
        // "/home/u/notes/".
        return nlohmann::json(join_paths(parts));
    });
    table.add("path.resolve", on_paths([environment](const std::vector<std::string>& paths) {
                  return resolve_paths(paths, environment.working_folder());
              }));
    table.add("path.join",
              on_paths([](const std::vector<std::string>& paths) { return join_paths(paths); }));
    table.add("path.normalize",
              on_path([](const std::string& path) { return normalize_path(path); }));
    table.add("path.dirname", on_path([](const std::string& path) { return dirname(path); }));
    table.add("path.extname", on_path([](const std::string& path) { return extname(path); }));
    table.add("path.is_absolute",
              on_path([](const std::string& path) { return is_absolute(path); }));
    table.add("path.basename", [](const ServiceCall& call) -> ServiceResult {
        auto path = call.args.text("path");
        if (!path) return std::unexpected(path.error());
        auto suffix = call.args.optional_text("ext");
        if (!suffix) return std::unexpected(suffix.error());
        // Without "ext" the suffix is empty and basename takes nothing off.
        return nlohmann::json(basename(*path, suffix->value_or("")));
    });
}

}  // namespace vellomark::shell::services
