/// @brief libcurl's functions as the client calls them, bound on the first request.
#pragma once

#include <curl/curl.h>

#include <expected>
#include <string>

namespace vellomark::net {

/// One pointer per libcurl function the client uses. Where libcurl is a shared library it is
/// loaded only when the first request is made: with the thirty-odd libraries behind it (TLS,
/// Kerberos, LDAP, SSH, IDN, ...) loading it is most of a process's start-up, and a command
/// that makes no request should not pay for it.
struct CurlApi {
    decltype(&::curl_version_info) version_info;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_pause) easy_pause;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_url) url;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_url_dup) url_dup;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_url_strerror) url_strerror;
    decltype(&::curl_free) free;
};

/// libcurl, loaded and globally initialised once per process on the first call (thread-safe);
/// the error says why it cannot be used.
[[nodiscard]] std::expected<const CurlApi*, std::string> curl_api();

/// Binds and initialises libcurl: opened as a shared library, or linked in (one per build).
/// Called once, by curl_api().
[[nodiscard]] std::expected<CurlApi, std::string> load_curl_api();

}  // namespace vellomark::net
