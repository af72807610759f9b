/*
 * Implements the id-keyed table of shared resources. Ids come from one counter shared by add and
 * reserve, starting at 1, and lookups, closes and reverse lookups all go through the single
 * ordered map; removal takes entries out of the map before dropping them.
 */
#include "shell/services/resource_table.h"

#include <utility>

#include "common/ascii_case.h"

namespace vellomark::shell::services {

// "image" gives "an image" and "tray icon" gives "a tray icon"; only the first letter is tested.
std::string with_article(std::string_view kind) {
    const bool vowel = !kind.empty() && std::string_view("aeiou").find(ascii_lower(kind.front())) !=
                                            std::string_view::npos;
    return (vowel ? "an " : "a ") + std::string(kind);
}

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
    const ResourceId rid = next_++;
    resources_.emplace(rid, std::move(resource));
    return rid;
}

std::expected<std::shared_ptr<Resource>, std::string> ResourceTable::find(ResourceId rid) const {
    const auto found = resources_.find(rid);
    if (found == resources_.end()) {
        return std::unexpected("resource id " + std::to_string(rid) + " is invalid");
    }
    return found->second;
}

std::expected<void, std::string> ResourceTable::close(ResourceId rid) {
    // Taken out first: a resource's destructor may reach back into the table.
    auto node = resources_.extract(rid);
    if (node.empty()) {
        return std::unexpected("resource id " + std::to_string(rid) + " is invalid");
    }
    return {};
}

void ResourceTable::clear() {
    // The map is emptied before the resources are released, so a destructor that calls back into
    // the table sees it empty, and anything it adds stays held.
    auto all = std::exchange(resources_, {});
    all.clear();
}

std::optional<ResourceId> ResourceTable::id_of(const Resource* resource) const {
    // A linear scan comparing raw pointers.
    for (const auto& [rid, held] : resources_) {
        if (held.get() == resource) return rid;
    }
    return std::nullopt;
}

}  // namespace vellomark::shell::services
