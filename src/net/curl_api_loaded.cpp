// libcurl as a shared library opened on first use.
#include "net/curl_api.h"
#include "platform/shared_library.h"

namespace vellomark::net {
namespace {

/// The soname of libcurl's ABI 4, the one its headers describe since 7.16.
constexpr const char* kLibrary = "libcurl.so.4";

// Looks up `name` and stores it as the function pointer type F; gives false when the library has
// no such symbol, which leaves the pointer null.
template <typename F>
bool bind(const platform::SharedLibrary& library, const char* name, F& function) {
    function = reinterpret_cast<F>(library.symbol(name));
    return function != nullptr;
}

}  // namespace

std::expected<CurlApi, std::string> load_curl_api() {
    // Opening the library is the costly step that the lazy binding puts off until the first
    // request; the loader's own error text is kept behind a common prefix.
    auto loaded = platform::SharedLibrary::load(kLibrary);
    if (!loaded) {
        return std::unexpected(std::string("libcurl could not be loaded: ") + loaded.error());
    }
    const platform::SharedLibrary& library = *loaded;
    CurlApi api{};
    // The && chain stops at the first missing symbol, so later fields stay null from `api{}`; that
    // does no harm, because the whole table is then refused.
    const bool bound =
        bind(library, "curl_version_info", api.version_info) &&
        bind(library, "curl_easy_init", api.easy_init) &&
        bind(library, "curl_easy_cleanup", api.easy_cleanup) &&
        bind(library, "curl_easy_setopt", api.easy_setopt) &&
        bind(library, "curl_easy_getinfo", api.easy_getinfo) &&
        bind(library, "curl_easy_pause", api.easy_pause) &&
        bind(library, "curl_easy_strerror", api.easy_strerror) &&
        bind(library, "curl_multi_init", api.multi_init) &&
        bind(library, "curl_multi_cleanup", api.multi_cleanup) &&
        bind(library, "curl_multi_add_handle", api.multi_add_handle) &&
        bind(library, "curl_multi_remove_handle", api.multi_remove_handle) &&
        bind(library, "curl_multi_perform", api.multi_perform) &&
        bind(library, "curl_multi_poll", api.multi_poll) &&
        bind(library, "curl_multi_info_read", api.multi_info_read) &&
        bind(library, "curl_slist_append", api.slist_append) &&
        bind(library, "curl_slist_free_all", api.slist_free_all) &&
        bind(library, "curl_url", api.url) && bind(library, "curl_url_cleanup", api.url_cleanup) &&
        bind(library, "curl_url_dup", api.url_dup) && bind(library, "curl_url_get", api.url_get) &&
        bind(library, "curl_url_set", api.url_set) &&
        bind(library, "curl_url_strerror", api.url_strerror) &&
        bind(library, "curl_free", api.free);
    if (!bound) {
        return std::unexpected(std::string("libcurl could not be loaded: ") + kLibrary +
                               " lacks a function this program calls");
    }
    // curl_global_init is looked up apart from the table because it is called only here, once,
    // before any handle is made.
    auto global_init =
        reinterpret_cast<decltype(&::curl_global_init)>(library.symbol("curl_global_init"));
    // A missing initialiser and one that fails both give the same initialisation error.
    if (global_init == nullptr || global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        return std::unexpected(std::string("libcurl failed to initialise"));
    }
    return api;
}

}  // namespace vellomark::net
