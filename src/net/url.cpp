#include "net/url.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

namespace vellomark::net {
namespace {

struct UrlHandleFree {
    const CurlApi* curl;
    void operator()(CURLU* h) const { curl->url_cleanup(h); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleFree>;

UrlHandle new_handle(const CurlApi& curl, CURLU* h) { return UrlHandle(h, UrlHandleFree{&curl}); }

std::optional<std::string> get_part(const CurlApi& curl, CURLU* h, CURLUPart part) {
    char* out = nullptr;
    if (curl.url_get(h, part, &out, 0) != CURLUE_OK || out == nullptr) return std::nullopt;
    std::string text(out);
    curl.free(out);
    return text;
}

/// Bytes outside ASCII as %XX, everything else as it is (an existing escape stays one).
std::string escape_non_ascii(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += fmt::format("%{:02X}", byte);
        }
    }
    return out;
}

/// The path and the query go out in the request line, which carries ASCII only. The whole
/// address is set again, since curl's setters of single parts rewrite existing escapes.
CURLUcode escape_request_target(const CurlApi& curl, CURLU* h) {
    const std::string text = get_part(curl, h, CURLUPART_URL).value_or("");
    const std::size_t authority = text.find("://");
    if (authority == std::string::npos) return CURLUE_OK;
    const std::size_t target = text.find_first_of("/?#", authority + 3);
    if (target == std::string::npos) return CURLUE_OK;
    const std::size_t fragment = std::min(text.find('#', target), text.size());
    const std::string escaped =
        text.substr(0, target) +
        escape_non_ascii(std::string_view(text).substr(target, fragment - target)) +
        text.substr(fragment);
    if (escaped == text) return CURLUE_OK;
    return curl.url_set(h, CURLUPART_URL, escaped.c_str(), CURLU_NON_SUPPORT_SCHEME);
}

std::unexpected<UrlFailure> bad_url(std::string address, std::string detail) {
    return std::unexpected(UrlFailure{.address = std::move(address),
                                      .failure = {FailureKind::bad_url, std::move(detail)}});
}

/// The address that `h` holds, once it is known to be one we can request.
std::expected<Url, UrlFailure> finish(const CurlApi& curl, CURLU* h) {
    if (CURLUcode rc = escape_request_target(curl, h); rc != CURLUE_OK) {
        return bad_url({}, curl.url_strerror(rc));
    }
    Url url{.text = get_part(curl, h, CURLUPART_URL).value_or("")};
    const std::string scheme = get_part(curl, h, CURLUPART_SCHEME).value_or("");
    if (scheme != "http" && scheme != "https") {
        return std::unexpected(
            UrlFailure{.address = url.text,
                       .failure = {FailureKind::unknown_scheme,
                                   fmt::format("unsupported scheme {}", scheme)}});
    }
    // A user name and password in the address are never sent: the request's headers are fixed.
    UrlHandle plain = new_handle(curl, curl.url_dup(h));
    if (!plain || curl.url_set(plain.get(), CURLUPART_USER, nullptr, 0) != CURLUE_OK ||
        curl.url_set(plain.get(), CURLUPART_PASSWORD, nullptr, 0) != CURLUE_OK) {
        return bad_url(url.text, "out of memory");
    }
    url.request = get_part(curl, plain.get(), CURLUPART_URL).value_or("");
    url.https = scheme == "https";
    return url;
}

/// Sets `text` on `h`, resolved against what `h` already holds.
std::expected<Url, UrlFailure> set_and_finish(const CurlApi& curl, CURLU* h,
                                              const std::string& text) {
    CURLUcode rc = curl.url_set(h, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (rc != CURLUE_OK) {
        std::string detail = curl.url_strerror(rc);
        if (rc == CURLUE_BAD_SCHEME && text.find("://") == std::string::npos) {
            detail = "relative URL without a base";
        }
        return bad_url({}, std::move(detail));
    }
    return finish(curl, h);
}

}  // namespace

std::expected<Url, UrlFailure> parse_url(const CurlApi& curl, std::string_view text) {
    UrlHandle h = new_handle(curl, curl.url());
    if (!h) return bad_url({}, "out of memory");
    return set_and_finish(curl, h.get(), std::string(text));
}

std::expected<Url, UrlFailure> resolve_location(const CurlApi& curl, const Url& base,
                                                std::string_view location) {
    UrlHandle h = new_handle(curl, curl.url());
    if (!h || curl.url_set(h.get(), CURLUPART_URL, base.text.c_str(), 0) != CURLUE_OK) {
        return bad_url(base.text, "out of memory");
    }
    if (location.empty() || location.front() == '#') {
        // A reference of no more than a fragment is the base itself (RFC 3986, 5.2.2), which
        // curl would resolve as the base's folder instead.
        const std::string fragment(location.empty() ? "" : location.substr(1));
        if (curl.url_set(h.get(), CURLUPART_FRAGMENT, location.empty() ? nullptr : fragment.c_str(),
                         0) != CURLUE_OK) {
            return bad_url(base.text, "out of memory");
        }
        return finish(curl, h.get());
    }
    auto url = set_and_finish(curl, h.get(), std::string(location));
    if (!url && url.error().failure.kind == FailureKind::bad_url) {
        url.error().address = base.text;
        url.error().failure.detail =
            fmt::format("invalid redirect location '{}': {}", location, url.error().failure.detail);
    }
    return url;
}

}  // namespace vellomark::net
