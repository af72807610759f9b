/// @brief The resources that pages hold by id (images, menus, tray icons), owned by the shell.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vellomark::shell::services {

/// Anything a page may hold by id; freed when closed by id or when the table is cleared.
class Resource {
  public:
    virtual ~Resource() = default;
    /// "image", "menu", "tray icon": how error texts name it.
    [[nodiscard]] virtual const char* kind() const = 0;
};

using ResourceId = std::uint32_t;

/// "an image", "a menu": how error texts name a kind.
[[nodiscard]] std::string with_article(std::string_view kind);

class ResourceTable {
  public:
    ResourceId add(std::shared_ptr<Resource> resource);
    /// An id that no resource will be given: for names that must not clash with those of held
    /// resources, without holding anything.
    ResourceId reserve() { return next_++; }
    /// Frees the resource (others that still refer to it, such as a menu holding an item, keep it).
    [[nodiscard]] std::expected<void, std::string> close(ResourceId rid);
    /// Frees everything: the window that the resources belonged to has closed.
    void clear();
    [[nodiscard]] std::size_t size() const { return resources_.size(); }

    [[nodiscard]] std::expected<std::shared_ptr<Resource>, std::string> find(ResourceId rid) const;

    /// The resource as T, or a clear error when the id is unknown or names another kind.
    template <typename T>
    [[nodiscard]] std::expected<std::shared_ptr<T>, std::string> get(ResourceId rid,
                                                                     const char* wanted) const {
        auto found = find(rid);
        if (!found) return std::unexpected(found.error());
        auto typed = std::dynamic_pointer_cast<T>(*found);
        if (!typed) {
            return std::unexpected("resource id " + std::to_string(rid) + " is " +
                                   with_article((*found)->kind()) + ", not " +
                                   with_article(wanted));
        }
        return typed;
    }

    /// The id under which `resource` is held, if it is.
    [[nodiscard]] std::optional<ResourceId> id_of(const Resource* resource) const;

  private:
    std::map<ResourceId, std::shared_ptr<Resource>> resources_;
    ResourceId next_ = 1;
};

}  // namespace vellomark::shell::services
