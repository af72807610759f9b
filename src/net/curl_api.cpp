/*
 * Hands out the process's single libcurl binding, made by the first call and shared after.
 */
#include "net/curl_api.h"

namespace vellomark::net {

std::expected<const CurlApi*, std::string> curl_api() {
    static const std::expected<CurlApi, std::string> loaded = load_curl_api();
    if (!loaded) return std::unexpected(loaded.error());
    return &*loaded;
}

}  // namespace vellomark::net
