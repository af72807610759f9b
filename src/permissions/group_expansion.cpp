/*
 * Expands permission groups depth-first from each requested service's default group. Reached allow
 * and deny call names and allowed scopes gather into one GroupReach that all roots share. An
 * Expander keeps the "<service>:<group>" references on the current path in open_ to catch cycles.
 * It removes each reference when its group finishes, so a group reached twice through different
 * parents is walked twice without an error. Members with a colon name another group; bare members
 * name a permission of the current service.
 */
#include "permissions/group_expansion.h"

#include "permissions/permission_names.h"

namespace vellomark::permissions {
namespace {

class Expander {
  public:
    explicit Expander(const PermissionCatalog& catalog) : catalog_{catalog} {}

    // A reference already on the path means the group leads back to itself, for example "a:x"
    // listing "a:x" directly or through other groups.
    std::expected<void, std::string> group(std::string_view service, std::string_view identifier) {
        auto reference = std::string{service} + ':' + std::string{identifier};
        if (!open_.insert(reference).second) {
            return std::unexpected("Permission group " + reference + " reaches itself");
        }
        auto entry = catalog_.services.find(service);
        if (entry == catalog_.services.end()) {
            return std::unexpected("Unknown service in " + reference);
        }
        const PermissionGroup* found = nullptr;
        const auto& manifest = entry->second;
        // The default group is checked before named groups, so a named group also called "default"
        // is never reached.
        if (manifest.default_group && manifest.default_group->identifier == identifier) {
            found = &*manifest.default_group;
        } else if (auto named = manifest.named_groups.find(identifier);
                   named != manifest.named_groups.end()) {
            found = &named->second;
        }
        if (found == nullptr) return std::unexpected("Unknown permission group " + reference);
        for (const auto& member : found->members) {
            // The first failing member ends the walk. open_ keeps its entries on failure, but
            // expand_default_groups then drops the whole expander.
            if (auto reached = this->member(service, manifest, member); !reached) return reached;
        }
        // Removing the finished reference lets two groups share a member group without a false
        // cycle error.
        open_.erase(reference);
        return {};
    }

    // Moves the reach out; call this once, after every root has been expanded.
    GroupReach take() { return std::move(reach_); }

  private:
    std::expected<void, std::string> member(std::string_view service,
                                            const ServiceManifest& manifest,
                                            std::string_view member) {
        // "core:path:default": the group is after the last colon, the service before it.
        if (auto colon = member.rfind(':'); colon != std::string_view::npos) {
            // Splitting at the last colon keeps service names that contain colons, such as
            // "core:path", whole.
            return group(member.substr(0, colon), member.substr(colon + 1));
        }
        // A bare member is looked up only in the current service's manifest.
        auto permission = manifest.permissions.find(member);
        if (permission == manifest.permissions.end()) {
            return std::unexpected("Unknown permission " + std::string{service} + ':' +
                                   std::string{member});
        }
        const auto& p = permission->second;
        for (const auto& command : p.allowed_commands)
            reach_.allowed.insert(call_name(service, command));
        for (const auto& command : p.denied_commands)
            reach_.denied.insert(call_name(service, command));
        if (p.allowed_scope) {
            // operator[] creates the service's list on first use. Values are appended in member
            // order, and each appearance adds them again.
            auto& values = reach_.scopes[std::string{service}];
            values.insert(values.end(), p.allowed_scope->begin(), p.allowed_scope->end());
        }
        return {};
    }

    const PermissionCatalog& catalog_;
    std::set<std::string, std::less<>> open_;
    GroupReach reach_;
};

}  // namespace

std::expected<GroupReach, std::string> expand_default_groups(
    const PermissionCatalog& catalog, std::span<const std::string_view> services) {
    Expander expander{catalog};
    // Roots are expanded in the order given, and the first error stops the rest.
    for (auto service : services) {
        if (auto reached = expander.group(service, kDefaultGroup); !reached) {
            return std::unexpected(reached.error());
        }
    }
    return expander.take();
}

}  // namespace vellomark::permissions
