// The body as a pull stream: framing, gzip, and the texts of a body that goes wrong.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>

#include "net/http_client.h"
#include "net/read_to_string.h"
#include "net/support/http_server.h"

namespace vellomark::net {
namespace {

using namespace std::chrono_literals;
using test::HttpServer;
using test::Reply;

/// Distinct bytes, so that a lost or repeated piece shows.
std::string pattern(std::size_t size) {
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; out.size() < size; ++i) out += std::to_string(i) + ',';
    out.resize(size);
    return out;
}

/// Reads in small steps, as a parser would.
std::expected<std::string, StreamError> read_slowly(ByteSource& body) {
    std::string all;
    std::array<std::byte, 777> buffer;
    for (;;) {
        auto n = body.read(buffer);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) return all;
        all.append(reinterpret_cast<const char*>(buffer.data()), *n);
    }
}

std::expected<std::string, StreamError> fetch_body(HttpServer& server, std::string_view path,
                                                   RequestOptions options = {}) {
    auto response = send_request(server.url(path), options);
    if (!response) return std::unexpected(StreamError{.text = "request: " + response.error()});
    return read_slowly(*response->body);
}

TEST(HttpBody, FramedByLengthChunksOrClose) {
    const std::string big = pattern(3 * 1024 * 1024 + 17);
    HttpServer server;
    server.on("/length", Reply{.body = big});
    server.on("/chunked", Reply{.body = big, .framing = Reply::Framing::chunked});
    server.on("/close", Reply{.body = big, .framing = Reply::Framing::close});
    for (const char* path : {"/length", "/chunked", "/close"}) {
        auto body = fetch_body(server, path);
        ASSERT_TRUE(body) << path << ": " << body.error().text;
        EXPECT_TRUE(*body == big) << path << ": " << body->size() << " bytes";
    }
}

TEST(HttpBody, GzipAndXGzipAreDecoded) {
    const std::string text = pattern(200'000);
    HttpServer server;
    server.on("/gzip", Reply{.headers = {{"content-encoding", "gzip"}}, .body = test::gzip(text)});
    server.on("/x-gzip", Reply{.headers = {{"Content-Encoding", "X-GZIP"}},
                               .body = test::gzip(text),
                               .framing = Reply::Framing::chunked});
    server.on("/br", Reply{.headers = {{"content-encoding", "br"}}, .body = "as is"});
    server.on("/empty", Reply{.headers = {{"content-encoding", "gzip"}}});
    for (const char* path : {"/gzip", "/x-gzip"}) {
        auto body = fetch_body(server, path);
        ASSERT_TRUE(body) << path << ": " << body.error().text;
        EXPECT_TRUE(*body == text) << path;
    }
    EXPECT_EQ(fetch_body(server, "/br"), "as is");
    EXPECT_EQ(fetch_body(server, "/empty"), "");
    EXPECT_EQ(fetch_body(server, "/gzip", {.method = Method::head}), "");
}

TEST(HttpBody, GzipMembersInARowAreOneBody) {
    const std::string first = pattern(150'000);
    const std::string second = "second:" + pattern(90'000);
    const std::string two = test::gzip(first) + test::gzip(second);
    HttpServer server;
    server.on("/two", Reply{.headers = {{"content-encoding", "gzip"}}, .body = two});
    // Chunked in 4 KiB pieces, so that the members meet inside a read.
    server.on("/three", Reply{.headers = {{"content-encoding", "gzip"}},
                              .body = test::gzip(first) + test::gzip("") + test::gzip(second),
                              .framing = Reply::Framing::chunked});
    for (const char* path : {"/two", "/three"}) {
        auto body = fetch_body(server, path);
        ASSERT_TRUE(body) << path << ": " << body.error().text;
        EXPECT_TRUE(*body == first + second) << path << ": " << body->size() << " bytes";
    }
}

TEST(HttpBody, BrokenBodiesSayWhy) {
    std::string bad_checksum = test::gzip("some package bytes");
    bad_checksum[bad_checksum.size() - 6] ^= 0x55;
    const std::string gz = test::gzip(pattern(10'000));
    HttpServer server;
    server.on("/cut", Reply{.body = pattern(100'000), .cut_after = 50'000});
    server.on(
        "/cut-chunks",
        Reply{.body = pattern(100'000), .framing = Reply::Framing::chunked, .cut_after = 9'000});
    server.on(
        "/bad-chunks",
        Reply{.raw = "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n5\r\nhello\r\nzz\r\n"});
    server.on("/bad-header", Reply{.headers = {{"content-encoding", "gzip"}}, .body = "<html>"});
    server.on("/bad-checksum",
              Reply{.headers = {{"content-encoding", "gzip"}}, .body = bad_checksum});
    server.on("/cut-gzip", Reply{.headers = {{"content-encoding", "gzip"}},
                                 .body = gz.substr(0, gz.size() / 2),
                                 .framing = Reply::Framing::close});
    server.on("/gzip-then-junk",
              Reply{.headers = {{"content-encoding", "gzip"}}, .body = gz + "<html>"});
    server.on("/gzip-then-zeros",
              Reply{.headers = {{"content-encoding", "gzip"}}, .body = gz + std::string(8, '\0')});
    server.on("/second-member-cut", Reply{.headers = {{"content-encoding", "gzip"}},
                                          .body = gz + gz.substr(0, gz.size() / 2)});
    const std::pair<const char*, const char*> cases[] = {
        {"/cut", "response body closed before all bytes were read"},
        {"/cut-chunks", "Error while decoding chunks"},
        {"/bad-chunks", "Error while decoding chunks"},
        {"/bad-header", "invalid gzip header"},
        {"/bad-checksum", "corrupt gzip stream does not have a matching checksum"},
        {"/cut-gzip", "unexpected end of gzip stream"},
        {"/gzip-then-junk", "invalid gzip header"},
        {"/gzip-then-zeros", "invalid gzip header"},
        {"/second-member-cut", "unexpected end of gzip stream"},
    };
    for (auto [path, text] : cases) {
        auto body = fetch_body(server, path);
        ASSERT_FALSE(body) << path;
        EXPECT_EQ(body.error().text, text) << path;
        EXPECT_FALSE(body.error().timed_out) << path;
    }
}

// A body declared larger than the in-memory bound is refused before any of it is read: the
// server sends three bytes and then nothing, so a reader that waited for the rest would stall.
TEST(HttpBody, DeclaredLengthAboveTheBoundFailsAtOnce) {
    const std::string stalled = "timed out: no data received for 300 ms";
    const struct {
        const char* path;
        const char* length;
        bool gzip;
        std::string text;
    } cases[] = {
        {"/over", "1073741825", false, "response body larger than 1073741824 bytes"},
        {"/far-over", "99999999999", false, "response body larger than 1073741824 bytes"},
        // At the bound the reader goes on, and so meets the stall.
        {"/at-bound", "1073741824", false, stalled},
        // A gzip body's declared length is not what it decodes to: it is read and counted.
        {"/gzip-over", "1073741825", true, stalled},
    };
    HttpServer server;
    for (const auto& c : cases) {
        // The first bytes of a gzip member, so that the decoder waits for more.
        Reply reply{.headers = {{"content-length", c.length}},
                    .body = c.gzip ? test::gzip("package").substr(0, 3) : "abc",
                    .stall_after = 3};
        if (c.gzip) reply.headers.emplace_back("content-encoding", "gzip");
        server.on(c.path, reply);
    }
    for (const auto& c : cases) {
        auto response = send_request(server.url(c.path), {.stall_limit = 300ms});
        ASSERT_TRUE(response) << c.path << ": " << response.error();
        auto body = read_to_string(*response->body);
        ASSERT_FALSE(body) << c.path;
        EXPECT_EQ(body.error().text, c.text) << c.path;
    }
}

TEST(HttpBody, StalledBodyTimesOut) {
    HttpServer server;
    server.on("/stall", Reply{.body = "12345 and the rest", .stall_after = 5});
    auto response = send_request(server.url("/stall"), {.stall_limit = 300ms});
    ASSERT_TRUE(response) << response.error();
    std::array<std::byte, 64> buffer;
    std::size_t got = 0;
    const auto start = std::chrono::steady_clock::now();
    std::expected<std::size_t, StreamError> n;
    while ((n = response->body->read(buffer)) && *n > 0) got += *n;
    EXPECT_EQ(got, 5u);
    ASSERT_FALSE(n);
    EXPECT_EQ(n.error().text, "timed out: no data received for 300 ms");
    EXPECT_TRUE(n.error().timed_out);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(HttpBody, DroppingAnUnreadBodyEndsTheExchange) {
    HttpServer server;
    server.on("/big", Reply{.body = pattern(8 * 1024 * 1024)});
    server.on("/stall", Reply{.body = "abc", .stall_after = 1});
    for (const char* path : {"/big", "/stall"}) {
        auto response = send_request(server.url(path));
        ASSERT_TRUE(response) << response.error();
        std::array<std::byte, 1> one;
        ASSERT_TRUE(response->body->read(one));
    }
    // The server's destructor would hang here if a connection stayed open and busy.
}

}  // namespace
}  // namespace vellomark::net
