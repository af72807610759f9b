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
    const std::pair<const char*, const char*> cases[] = {
        {"/cut", "response body closed before all bytes were read"},
        {"/cut-chunks", "Error while decoding chunks"},
        {"/bad-chunks", "Error while decoding chunks"},
        {"/bad-header", "invalid gzip header"},
        {"/bad-checksum", "corrupt gzip stream does not have a matching checksum"},
        {"/cut-gzip", "unexpected end of gzip stream"},
    };
    for (auto [path, text] : cases) {
        auto body = fetch_body(server, path);
        ASSERT_FALSE(body) << path;
        EXPECT_EQ(body.error().text, text) << path;
        EXPECT_FALSE(body.error().timed_out) << path;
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
