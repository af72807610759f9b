/*
 * Turns a constructor string into a UrlPattern and matches absolute URLs against it. compile
 * parses the string into eight optional components, fills the gaps with wildcards, clears a port
 * that equals a special scheme's default, and compiles each component's text into a
 * ComponentMatcher with the options and canonicalizing callback that suit that component. The
 * protocol is compiled first, because whether its matcher can accept a special scheme decides how
 * the pathname is compiled. matches parses a URL and needs each of the eight matchers to accept
 * the value at the same UrlComponent index.
 */
#include "url/url_pattern.h"

#include <tuple>

#include "url/url_parser.h"
#include "url/url_pattern_canonical.h"
#include "url/url_pattern_init.h"

namespace vellomark::url {
namespace {

using url_pattern::EncodingCallback;
using url_pattern::PatternOptions;

// True when the hostname opens an IPv6 literal, either with "[" or with "[" right after a "{"
// group opener or a "\\" escape: "[::1]" and "{[::1]}" pass. The size check keeps pattern[1] from
// being read on a one-character pattern.
bool is_ipv6_hostname_pattern(std::string_view pattern) {
    return pattern.size() >= 2 &&
           (pattern[0] == '[' || ((pattern[0] == '{' || pattern[0] == '\\') && pattern[1] == '['));
}

}  // namespace

std::expected<UrlPattern, std::string> UrlPattern::compile(std::string_view constructor_string) {
    // Every error message carries the whole constructor string, so a caller can tell which pattern
    // failed.
    const auto fail = [&](const std::string& why) {
        return std::unexpected("invalid URL pattern \"" + std::string(constructor_string) +
                               "\": " + why);
    };
    auto init = url_pattern::parse_constructor_string(constructor_string);
    if (!init) {
        return fail(init.error());
    }
    // A relative pattern parses without a protocol, and with no base URL there is nothing to fill
    // it from, so it is refused.
    if (!init->protocol) {
        return fail("no scheme (a pattern without a base URL must be absolute)");
    }
    // A search or hash that is absent or empty matches any, and so does a pathname that is absent,
    // empty or only "/": "https://example.com/" stands for the whole origin. (emplace, not
    // assignment: g++ 12 warns falsely of overlapping copies when a short literal is assigned.)
    for (std::optional<std::string>* any_when_empty : {&init->search, &init->hash}) {
        if (!*any_when_empty || (*any_when_empty)->empty()) {
            any_when_empty->emplace("*");
        }
    }
    if (!init->pathname || init->pathname->empty() || *init->pathname == "/") {
        init->pathname.emplace("*");
    }

    UrlPattern pattern;
    // The pointers follow UrlComponent order, so index i here is the same index that compile_one
    // and matches use. Any component still unset becomes "*".
    const std::array<std::optional<std::string>*, 8> given = {
        &init->protocol, &init->username, &init->password, &init->hostname,
        &init->port,     &init->pathname, &init->search,   &init->hash};
    for (std::size_t i = 0; i < given.size(); ++i) {
        pattern.patterns_[i] = given[i]->value_or("*");
    }
    std::string& protocol = pattern.patterns_[static_cast<std::size_t>(UrlComponent::protocol)];
    std::string& port = pattern.patterns_[static_cast<std::size_t>(UrlComponent::port)];
    if (is_special_scheme(protocol)) {
        if (const auto default_number = default_port(protocol);
            default_number && port == std::to_string(*default_number)) {
            port.clear();
        }
    }

    // Hostname wildcards stop at '.' and pathname wildcards stop at '/', with '/' as the implicit
    // prefix of pathname groups. The other components have no delimiter, so their segment
    // wildcards can span any byte.
    const PatternOptions plain{};
    const PatternOptions hostname_options{.delimiter = '.'};
    const PatternOptions pathname_options{.delimiter = '/', .prefix = '/'};
    // Compiles the text stored at the component's index and keeps its matcher at the same index.
    // The error is passed on unchanged, so that fail adds the pattern only once.
    const auto compile_one =
        [&](UrlComponent which, const PatternOptions& options,
            const EncodingCallback& encode) -> std::expected<void, std::string> {
        const auto index = static_cast<std::size_t>(which);
        auto matcher = url_pattern::compile_component(pattern.patterns_[index], options, encode);
        if (!matcher) {
            return std::unexpected(matcher.error());
        }
        pattern.matchers_[index] = std::move(*matcher);
        return {};
    };

    // The hostname text is read before the list below is built, because it picks which hostname
    // callback to use.
    const std::string& hostname =
        pattern.patterns_[static_cast<std::size_t>(UrlComponent::hostname)];
    std::expected<void, std::string> compiled =
        compile_one(UrlComponent::protocol, plain, url_pattern::canonicalize_protocol);
    for (const auto& [which, options, encode] :
         std::initializer_list<std::tuple<UrlComponent, PatternOptions, EncodingCallback>>{
             {UrlComponent::username, plain, url_pattern::canonicalize_userinfo},
             {UrlComponent::password, plain, url_pattern::canonicalize_userinfo},
             {UrlComponent::hostname, hostname_options,
              is_ipv6_hostname_pattern(hostname) ? url_pattern::canonicalize_ipv6_hostname
                                                 : url_pattern::canonicalize_hostname},
             {UrlComponent::port, plain, url_pattern::canonicalize_port},
             {UrlComponent::search, plain, url_pattern::canonicalize_search},
             {UrlComponent::hash, plain, url_pattern::canonicalize_hash}}) {
        // After the first failure, the remaining components are skipped, so the first error is the
        // one reported.
        if (compiled) {
            compiled = compile_one(which, options, encode);
        }
    }
    if (compiled) {
        // Pathname goes last because its mode depends on the compiled protocol. If that protocol
        // can match any special scheme ("http", or "*" as well), the pathname is split at '/' and
        // canonicalized as a hierarchical path. Otherwise it is encoded as an opaque path.
        const bool special = url_pattern::matches_special_scheme(
            pattern.matchers_[static_cast<std::size_t>(UrlComponent::protocol)]);
        compiled = special ? compile_one(UrlComponent::pathname, pathname_options,
                                         url_pattern::canonicalize_pathname)
                           : compile_one(UrlComponent::pathname, plain,
                                         url_pattern::canonicalize_opaque_pathname);
    }
    if (!compiled) {
        return fail(compiled.error());
    }
    return pattern;
}

bool UrlPattern::matches(std::string_view url) const {
    // A URL that fails to parse matches nothing, rather than being matched piecewise.
    const auto parsed = parse_url(url);
    if (!parsed) {
        return false;
    }
    // Absent host, port, query or fragment become "", which a "*" component (any number of any
    // byte) accepts. A port such as 8080 is compared as the decimal text "8080".
    const std::array<std::string, 8> values = {
        parsed->scheme,
        parsed->username,
        parsed->password,
        parsed->host.value_or(""),
        parsed->port ? std::to_string(*parsed->port) : "",
        parsed->path,
        parsed->query.value_or(""),
        parsed->fragment.value_or(""),
    };
    // Every component must match, and the first one that does not decides the result.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!matchers_[i].matches(values[i])) {
            return false;
        }
    }
    return true;
}

std::expected<UrlPattern, std::string> remote_page_pattern(std::string_view remote_manager_url) {
    return UrlPattern::compile(std::string(remote_manager_url) + "/*");
}

}  // namespace vellomark::url
