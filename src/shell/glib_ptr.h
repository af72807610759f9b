/// @brief Owners for GLib handles, so every reference and allocation is released on every path,
/// and the text of a GLib error. GLib, not GTK: the portable services and the GTK backend share it.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace vellomark::shell {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GVariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GVariantIterFree {
    void operator()(GVariantIter* iter) const { g_variant_iter_free(iter); }
};
using GVariantIterPtr = std::unique_ptr<GVariantIter, GVariantIterFree>;

struct GListFree {
    void operator()(GList* list) const { g_list_free(list); }
};
/// A list whose items belong to someone else.
using GListPtr = std::unique_ptr<GList, GListFree>;

/// A numbered GLib handle (a main-loop source, a bus name watch), released by `Release` when its
/// owner goes.
template <auto Release>
class GId {
  public:
    GId() = default;
    explicit GId(guint id) : id_(id) {}
    ~GId() { reset(); }
    GId(GId&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
    GId& operator=(GId&& other) noexcept {
        if (this != &other) {
            reset();
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    void reset() {
        if (id_ != 0) Release(std::exchange(id_, 0));
    }
    /// Forgets the id without releasing it: GLib already let go (a source that returned
    /// G_SOURCE_REMOVE).
    void forget() { id_ = 0; }
    explicit operator bool() const { return id_ != 0; }

  private:
    guint id_ = 0;
};

inline void remove_source(guint id) { g_source_remove(id); }
using GSourceId = GId<&remove_source>;

/// The error's message, or `fallback` when GLib gave none.
[[nodiscard]] inline std::string error_text(const GErrorPtr& error,
                                            std::string_view fallback = "unknown error") {
    return error ? std::string(error->message) : std::string(fallback);
}

}  // namespace vellomark::shell
