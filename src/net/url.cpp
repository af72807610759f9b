#include "net/url.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>

namespace vellomark::net {
namespace {

struct UrlHandleFree {
    void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleFree>;

struct CurlFree {
    void operator()(char* p) const { curl_free(p); }
};
using CurlString = std::unique_ptr<char, CurlFree>;

std::string get_part(CURLU* h, CURLUPart part) {
    char* out = nullptr;
    if (curl_url_get(h, part, &out, 0) != CURLUE_OK) return {};
    CurlString owned(out);
    return out;
}

/// Sets `text` on `h`, resolved against what `h` already holds, and checks the scheme.
std::expected<Url, UrlFailure> finish(CURLU* h, const std::string& text) {
    CURLUcode rc = curl_url_set(h, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (rc != CURLUE_OK) {
        std::string detail = curl_url_strerror(rc);
        if (rc == CURLUE_BAD_SCHEME && text.find("://") == std::string::npos) {
            detail = "relative URL without a base";
        }
        return std::unexpected(
            UrlFailure{.address = {}, .failure = {FailureKind::bad_url, std::move(detail)}});
    }
    Url url{.text = get_part(h, CURLUPART_URL)};
    std::string scheme = get_part(h, CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https") {
        return std::unexpected(
            UrlFailure{.address = url.text,
                       .failure = {FailureKind::unknown_scheme,
                                   fmt::format("unsupported scheme {}", scheme)}});
    }
    url.https = scheme == "https";
    return url;
}

}  // namespace

std::expected<Url, UrlFailure> parse_url(std::string_view text) {
    UrlHandle h(curl_url());
    if (!h)
        return std::unexpected(
            UrlFailure{.address = {}, .failure = {FailureKind::bad_url, "out of memory"}});
    return finish(h.get(), std::string(text));
}

std::expected<Url, UrlFailure> resolve_location(const Url& base, std::string_view location) {
    UrlHandle h(curl_url());
    if (!h || curl_url_set(h.get(), CURLUPART_URL, base.text.c_str(), 0) != CURLUE_OK) {
        return std::unexpected(
            UrlFailure{.address = base.text, .failure = {FailureKind::bad_url, "out of memory"}});
    }
    auto url = finish(h.get(), std::string(location));
    if (!url && url.error().failure.kind == FailureKind::bad_url) {
        url.error().address = base.text;
        url.error().failure.detail =
            fmt::format("invalid redirect location '{}': {}", location, url.error().failure.detail);
    }
    return url;
}

}  // namespace vellomark::net
