// The URL parser and the URL patterns on any text: a parsed URL is well formed and reads back the
// same from its own serialization; the remote manager's pattern and the local-page test accept a
// URL exactly when its parsed parts name that origin; any text compiles to a pattern or is
// refused with the pattern error, and glob labels without wildcards match themselves alone.
#include <algorithm>
#include <array>

#include "shell/local_origin.h"
#include "support/checks.h"
#include "url/glob_pattern.h"
#include "url/url_parser.h"
#include "url/url_pattern.h"

namespace vellomark::fuzz {
namespace {

using url::UrlRecord;

/// The URL standard's serializer.
std::string serialize(const UrlRecord& url) {
    std::string out = url.scheme + ":";
    if (url.host) {
        out += "//";
        if (!url.username.empty() || !url.password.empty()) {
            out += url.username;
            if (!url.password.empty()) out += ":" + url.password;
            out += "@";
        }
        out += *url.host;
        if (url.port) out += ":" + std::to_string(*url.port);
    } else if (url.path.starts_with("//")) {
        out += "/.";
    }
    out += url.path;
    if (url.query) out += "?" + *url.query;
    if (url.fragment) out += "#" + *url.fragment;
    return out;
}

bool same(const UrlRecord& a, const UrlRecord& b) {
    return a.scheme == b.scheme && a.username == b.username && a.password == b.password &&
           a.host == b.host && a.port == b.port && a.path == b.path && a.query == b.query &&
           a.fragment == b.fragment;
}

void check_well_formed(const UrlRecord& url) {
    check(!url.scheme.empty() &&
              std::ranges::none_of(url.scheme, [](char c) { return c >= 'A' && c <= 'Z'; }),
          "scheme not in lower case");
    const bool special = url::is_special_scheme(url.scheme);
    if (special) {
        check(url.host.has_value(), "a special URL without a host");
        check(url.path.starts_with('/'), "a special URL's path does not start with /");
        check(url.scheme == "file" || !url.host->empty(), "an empty host of a special URL");
    }
    check(!url.port || url.port != url::default_port(url.scheme), "the default port was kept");
    // An opaque path keeps spaces; every other part encodes them.
    const auto clean = [](std::string_view text, bool spaces) {
        return std::ranges::none_of(text, [spaces](char c) {
            return c == '\t' || c == '\n' || c == '\r' || c == '#' || (c == ' ' && !spaces);
        });
    };
    const bool opaque = !url.path.empty() && !url.path.starts_with('/');
    check(clean(url.username, false) && clean(url.password, false) && clean(url.path, opaque) &&
              clean(url.host.value_or(""), false) && clean(url.query.value_or(""), false),
          "white space or \"#\" left in a component");
}

}  // namespace
}  // namespace vellomark::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vellomark;
    using namespace vellomark::fuzz;
    const std::string_view text = view_of(data, size);

    static const auto kRemote = url::remote_page_pattern("https://manager.vellomark.com").value();
    static const auto kLoopback = url::remote_page_pattern("http://127.0.0.1:8123").value();

    const auto url = url::parse_url(text);
    if (url) {
        check_well_formed(*url);
        const std::string written = serialize(*url);
        const auto again = url::parse_url(written);
        check(again.has_value(), "its own serialization does not parse: " + written);
        check(same(*again, *url),
              "serialization reads back otherwise: " + written + " -> " + serialize(*again));
    }
    const bool remote_page =
        url && url->scheme == "https" && url->host == "manager.vellomark.com" && !url->port;
    check(kRemote.matches(text) == remote_page, "the remote pattern disagrees with the parser");
    const bool loopback_page =
        url && url->scheme == "http" && url->host == "127.0.0.1" && url->port == 8123;
    check(kLoopback.matches(text) == loopback_page, "the loopback pattern disagrees");
    const bool local_page = url && url->scheme == "app" && url->host == "localhost" && !url->port &&
                            url->username.empty() && url->password.empty();
    check(shell::is_local_page_url(text) == local_page, "the local-page test disagrees");

    // The text as a pattern: compiled or refused with the pattern's own error.
    const auto pattern = url::UrlPattern::compile(text);
    if (!pattern) {
        check(pattern.error().starts_with("invalid URL pattern \""),
              "pattern error: " + pattern.error());
    } else {
        for (const std::string_view probe :
             {"https://manager.vellomark.com/", "app://localhost/index.html", "about:blank"}) {
            (void)pattern->matches(probe);
        }
        (void)pattern->matches(text);
    }

    // The text as a window-label glob.
    const auto glob = url::GlobPattern::compile(text);
    if (glob) {
        (void)glob->matches("main");
        if (text.find_first_of("*?[") == std::string_view::npos) {
            check(glob->matches(text), "a plain label does not match itself");
            check(glob->matches("main") == (text == "main"), "a plain label matched another");
        }
    } else {
        check(text.find('[') != std::string_view::npos, "a glob without \"[\" was refused");
    }
    return 0;
}
