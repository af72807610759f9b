/*
 * Opens libraries with dlopen, binding every symbol at load and keeping them from resolving later
 * libraries, and looks symbols up with dlsym.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace vellomark::platform {

std::expected<SharedLibrary, std::string> SharedLibrary::load(const char* name) {
    void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        return std::unexpected(std::string(why != nullptr ? why : name));
    }
    return SharedLibrary(handle);
}

void* SharedLibrary::symbol(const char* symbol) const { return ::dlsym(handle_, symbol); }

}  // namespace vellomark::platform
