// TLS: a server signed by a test root is trusted only when that root is handed over.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "net/builtin_roots.h"
#include "net/http_client.h"
#include "net/read_to_string.h"
#include "net/support/http_server.h"

namespace vellomark::net {
namespace {

using test::HttpServer;
using test::Reply;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Counts every match, overlapping ones included, because each search restarts one byte after the
// last hit: "aaa" holds "aa" twice, at 0 and at 1.
std::size_t count(std::string_view text, std::string_view word) {
    std::size_t n = 0;
    for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// Only this server's own root is handed over as trusted. The body is sent gzip-encoded, so reading
// back "{}" shows the client decoded it. The expected head pins the exact request: the Host with
// the chosen port, then User-Agent, Accept and accept-encoding, in that order.
TEST(Https, AcceptedWithTheTestRoot) {
    HttpServer server(HttpServer::Scheme::https);
    server.on("/info", Reply{.headers = {{"content-encoding", "gzip"}}, .body = test::gzip("{}")});
    auto response = send_request(server.url("/info"), {.trusted_roots_pem = server.root_pem()});
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(read_to_string(*response->body), "{}");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].head,
              "GET /info HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                  "\r\nUser-Agent: " + user_agent() +
                  "\r\nAccept: */*\r\naccept-encoding: gzip\r\n\r\n");
}

// No roots are passed here. The handshake must fail before any request head arrives, so the
// server's log stays empty.
TEST(Https, RefusedWithTheBuiltInRoots) {
    HttpServer server(HttpServer::Scheme::https);
    server.on("/info", Reply::text(200, "{}"));
    const std::string error = send_request(server.url("/info")).error();
    EXPECT_THAT(error,
                StartsWith(server.url("/info") + ": Connection Failed: TLS handshake failed: "));
    EXPECT_THAT(error, HasSubstr("certificate"));
    EXPECT_TRUE(server.requests().empty());
}

// The server's root is written to a file that SSL_CERT_FILE and SSL_CERT_DIR point at, while only
// the other server's root is passed in. A successful response would therefore mean the default
// store was read. The port in the file name keeps concurrent runs apart.
TEST(Https, TheSystemStoreIsNeverRead) {
    HttpServer server(HttpServer::Scheme::https);
    HttpServer other(HttpServer::Scheme::https);
    server.on("/info", Reply::text(200, "{}"));
    // OpenSSL would take the test root from here if its default store were consulted.
    const auto file = std::filesystem::temp_directory_path() /
                      ("vm-net-roots-" + std::to_string(server.port()) + ".pem");
    std::ofstream(file) << server.root_pem();
    ::setenv("SSL_CERT_FILE", file.c_str(), 1);
    ::setenv("SSL_CERT_DIR", file.parent_path().c_str(), 1);
    // The variables are unset and the file removed before any assertion, so an assertion that
    // fails and returns early leaves neither behind.
    auto response = send_request(server.url("/info"), {.trusted_roots_pem = other.root_pem()});
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");
    std::filesystem::remove(file);
    ASSERT_FALSE(response);
    EXPECT_THAT(response.error(), HasSubstr("Connection Failed: TLS handshake failed"));
}

// More than 50 certificates, with matched begin and end markers, so no certificate is cut off.
TEST(Https, BuiltInRootsAreTheEmbeddedBundle) {
    const std::string_view pem = builtin_roots_pem();
    EXPECT_THAT(std::string(pem), StartsWith("-----BEGIN CERTIFICATE-----"));
    EXPECT_GT(count(pem, "-----BEGIN CERTIFICATE-----"), 50u);
    EXPECT_EQ(count(pem, "-----BEGIN CERTIFICATE-----"), count(pem, "-----END CERTIFICATE-----"));
}

}  // namespace
}  // namespace vellomark::net
