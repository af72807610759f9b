/*
 * Loads a DLL by its UTF-8 name and looks up its exports. A name that cannot become UTF-16, one
 * holding a NUL, fails with the name itself as the error text.
 */
#include "platform/shared_library.h"

#include <windows.h>

#include "platform/fs.h"
#include "platform/windows/wide_text.h"

namespace vellomark::platform {

std::expected<SharedLibrary, std::string> SharedLibrary::load(const char* name) {
    const auto wide = windows::to_wide(name);
    if (!wide) return std::unexpected(std::string(name));
    HMODULE module = ::LoadLibraryW(wide->c_str());
    if (module == nullptr) return std::unexpected(last_os_error_text());
    return SharedLibrary(module);
}

void* SharedLibrary::symbol(const char* symbol) const {
    // Null when the library has no such export.
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), symbol));
}

}  // namespace vellomark::platform
