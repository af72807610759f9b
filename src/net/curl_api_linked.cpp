// libcurl linked into the program (the Windows build's static libcurl): nothing to load.
#include "net/curl_api.h"

namespace vellomark::net {

std::expected<CurlApi, std::string> load_curl_api() {
    // Global initialisation comes first and happens once, since curl_api() calls this only to fill
    // its static; a failure is kept there and returned on every later call.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        return std::unexpected(std::string("libcurl failed to initialise"));
    }
    // The table points at the linked functions themselves, so no entry can be missing and, unlike
    // the shared-library binding, there is no look-up that could fail.
    return CurlApi{
        .version_info = &curl_version_info,
        .easy_init = &curl_easy_init,
        .easy_cleanup = &curl_easy_cleanup,
        .easy_setopt = &curl_easy_setopt,
        .easy_getinfo = &curl_easy_getinfo,
        .easy_pause = &curl_easy_pause,
        .easy_strerror = &curl_easy_strerror,
        .multi_init = &curl_multi_init,
        .multi_cleanup = &curl_multi_cleanup,
        .multi_add_handle = &curl_multi_add_handle,
        .multi_remove_handle = &curl_multi_remove_handle,
        .multi_perform = &curl_multi_perform,
        .multi_poll = &curl_multi_poll,
        .multi_info_read = &curl_multi_info_read,
        .slist_append = &curl_slist_append,
        .slist_free_all = &curl_slist_free_all,
        .url = &curl_url,
        .url_cleanup = &curl_url_cleanup,
        .url_dup = &curl_url_dup,
        .url_get = &curl_url_get,
        .url_set = &curl_url_set,
        .url_strerror = &curl_url_strerror,
        .free = &curl_free,
    };
}

}  // namespace vellomark::net
