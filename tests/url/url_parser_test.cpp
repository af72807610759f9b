#include "url/url_parser.h"

#include <gtest/gtest.h>

namespace vellomark::url {
namespace {

struct Expected {
    std::string_view scheme;
    std::string_view username;
    std::string_view password;
    std::optional<std::string_view> host;
    std::optional<std::uint16_t> port;
    std::string_view path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
};

TEST(ParseUrl, CanonicalizesTheParts) {
    const struct {
        std::string_view input;
        Expected url;
    } cases[] = {
        {"https://manager.vellomark.com",
         {"https", "", "", "manager.vellomark.com", {}, "/", {}, {}}},
        {"HTTPS://Manager.Vellomark.COM:443/a/b?q=1#top",
         {"https", "", "", "manager.vellomark.com", {}, "/a/b", "q=1", "top"}},
        {"https://manager.vellomark.com:8443/",
         {"https", "", "", "manager.vellomark.com", 8443, "/", {}, {}}},
        {"http://127.0.0.1:80/", {"http", "", "", "127.0.0.1", {}, "/", {}, {}}},
        {"http://0x7f.1:0008123/x", {"http", "", "", "127.0.0.1", 8123, "/x", {}, {}}},
        {"http://2130706433/", {"http", "", "", "127.0.0.1", {}, "/", {}, {}}},
        {"http://[0:0:0:0:0:0:0:1]:9/", {"http", "", "", "[::1]", 9, "/", {}, {}}},
        {"http://[2001:DB8::0:1]/", {"http", "", "", "[2001:db8::1]", {}, "/", {}, {}}},
        {"http://[::ffff:192.168.0.1]/", {"http", "", "", "[::ffff:c0a8:1]", {}, "/", {}, {}}},
        {"https://user:pa:ss@host/", {"https", "user", "pa%3Ass", "host", {}, "/", {}, {}}},
        {"https://a@b@host/", {"https", "a%40b", "", "host", {}, "/", {}, {}}},
        {"https:\\\\host\\a\\b", {"https", "", "", "host", {}, "/a/b", {}, {}}},
        {"https:host/x", {"https", "", "", "host", {}, "/x", {}, {}}},
        {"https:///host/x", {"https", "", "", "host", {}, "/x", {}, {}}},
        {"https://host/a/./b/../c/%2e%2E/d", {"https", "", "", "host", {}, "/a/d", {}, {}}},
        {"https://host/..", {"https", "", "", "host", {}, "/", {}, {}}},
        {"https://host/a b<>\"`{}?x y'#f g`",
         {"https", "", "", "host", {}, "/a%20b%3C%3E%22%60%7B%7D", "x%20y%27", "f%20g%60"}},
        {"https://host/caf\xC3\xA9", {"https", "", "", "host", {}, "/caf%C3%A9", {}, {}}},
        {"https://ho%73t/", {"https", "", "", "host", {}, "/", {}, {}}},
        {"  \thttps://ho\nst/p\r\n ", {"https", "", "", "host", {}, "/p", {}, {}}},
        {"https://host?#", {"https", "", "", "host", {}, "/", "", ""}},
        {"app://localhost", {"app", "", "", "localhost", {}, "", {}, {}}},
        {"app://LocalHost:80/x/../y?'", {"app", "", "", "LocalHost", 80, "/y", "'", {}}},
        {"about:blank", {"about", "", "", {}, {}, "blank", {}, {}}},
        {"data:text/html,<b>hi</b>", {"data", "", "", {}, {}, "text/html,<b>hi</b>", {}, {}}},
        {"file:///C:/x", {"file", "", "", "", {}, "/C:/x", {}, {}}},
        {"file://localhost/etc", {"file", "", "", "", {}, "/etc", {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto url = parse_url(c.input);
        ASSERT_TRUE(url) << url.error();
        EXPECT_EQ(url->scheme, c.url.scheme);
        EXPECT_EQ(url->username, c.url.username);
        EXPECT_EQ(url->password, c.url.password);
        EXPECT_EQ(url->host, c.url.host);
        EXPECT_EQ(url->port, c.url.port);
        EXPECT_EQ(url->path, c.url.path);
        EXPECT_EQ(url->query, c.url.query);
        EXPECT_EQ(url->fragment, c.url.fragment);
    }
}

TEST(ParseUrl, RefusesWhatTheStandardRefuses) {
    for (const std::string_view input : {
             "",
             "/relative/path",
             "manager.vellomark.com",
             "1http://host/",
             "https://",
             "https://?x",
             "https://user@/x",
             "https://host:65536/",
             "https://host:8o/",
             "https://ho st/",
             "https://ho%20st/",
             "https://h\xC3\xA9st/",  // no IDNA here: refused, never guessed
             "http://1.2.3.4.5/",
             "http://256.0.0.1/",
             "http://[::1/",
             "http://[1:2:3:4:5:6:7:8:9]/",
             "http://[::1::2]/",
             "app://:80/",
         }) {
        EXPECT_FALSE(parse_url(input)) << input;
    }
}

}  // namespace
}  // namespace vellomark::url
