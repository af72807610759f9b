/// @brief Libraries opened at run time instead of linked.
#pragma once

#include <expected>
#include <string>

namespace vellomark::platform {

/// A shared library loaded for the rest of the process: it is never unloaded, because a library
/// such as libcurl keeps global state that outlives any one user of it.
class SharedLibrary {
  public:
    /// Loads `name` (a file name the system's loader searches for, or a path) with all its
    /// symbols bound now; the loader's error text when it cannot.
    [[nodiscard]] static std::expected<SharedLibrary, std::string> load(const char* name);

    /// The address of `symbol` in the library; null when the library lacks it.
    [[nodiscard]] void* symbol(const char* symbol) const;

  private:
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

}  // namespace vellomark::platform
