// The latest-package query against a portal of the test's own: the record, its caching, the error
// texts.
#include "package/fetch_and_cache_latest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "net/support/http_server.h"

namespace vellomark::package {
namespace {

namespace fs = std::filesystem;
using test::HttpServer;
using test::Reply;
using ::testing::StartsWith;

// The path the command appends to env_.portal_url. The connect errors below show the full URL as
// the portal origin followed by this path.
constexpr const char* kInfo = "/api/downloads/vellomark-ea/info";

// One server plays the portal. It answers the info query and also serves a two-byte package at
// /pkg.zip, so a record pointing there can be downloaded and its requests counted.
class FetchAndCacheLatest : public ::testing::Test {
  protected:
    void SetUp() override {
        temp_ = fs::temp_directory_path() /
                ("vm-latest-test-" + std::to_string(std::random_device{}()));
        fs::create_directories(temp_);
        env_.temp_folder = temp_.string();
        // origin() is the scheme, host and port without a path, so the info path can be appended
        // to it.
        env_.portal_url = portal_.origin();
        portal_.on("/pkg.zip", Reply{.body = "PK"});
    }
    void TearDown() override { fs::remove_all(temp_); }

    // Replaces the info answer with a 200 reply carrying the given JSON text.
    void answer(std::string json) { portal_.on(kInfo, Reply::text(200, std::move(json))); }
    fs::path cached(std::string_view version) const {
        return temp_ / "vellomark-manager" / ("Vellomark-MT5-EA_v" + std::string(version) + ".zip");
    }
    std::string info_url() const { return portal_.url(kInfo); }

    fs::path temp_;
    CommandEnv env_;
    HttpServer portal_;
};

TEST_F(FetchAndCacheLatest, AnswersTheRecordAndCachesThePackage) {
    // The fields come in a different order than the record declares them. "extra" holds nested
    // values the record has no field for; they are skipped, not refused.
    answer(R"({"downloadUrl":")" + portal_.url("/pkg.zip") +
           R"(","extra":{"a":[1,{"b":null}]},"version":"1.2","fileSize":2,"fileName":"ea.zip"})");
    auto info = fetch_and_cache_latest(env_);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->fileName, "ea.zip");
    EXPECT_EQ(info->fileSize, 2u);
    EXPECT_EQ(info->version, "1.2");
    EXPECT_EQ(info->downloadUrl, portal_.url("/pkg.zip"));
    EXPECT_TRUE(fs::exists(cached("1.2")));
    // Two requests: the info query first, then the download of the package for version 1.2.
    ASSERT_EQ(portal_.requests().size(), 2u);
    EXPECT_EQ(portal_.requests()[0].target, kInfo);
    // Cached now: a second query makes no download.
    ASSERT_TRUE(fetch_and_cache_latest(env_));
    // The second query asks the portal again but finds the package cached, so /pkg.zip still has
    // one hit.
    EXPECT_EQ(portal_.hits("/pkg.zip"), 1u);
}

TEST_F(FetchAndCacheLatest, DownloadsOnlyWhenVersionAndAddressAreBothThere) {
    const std::string url = portal_.url("/pkg.zip");
    // No download happens unless both "version" and "downloadUrl" are strings. Keys are matched
    // case-sensitively ("Version" is not "version"), and a null version counts as missing. Each
    // record is still answered, and no cache folder is made.
    for (const std::string& json : std::vector<std::string>{
             "{}", R"({"version":"1.2"})", R"({"downloadUrl":")" + url + R"("})",
             R"({"Version":"1.2","downloadUrl":")" + url + R"("})",
             R"({"version":null,"downloadUrl":")" + url + R"("})"}) {
        answer(json);
        auto info = fetch_and_cache_latest(env_);
        ASSERT_TRUE(info) << json << ": " << info.error();
    }
    EXPECT_EQ(portal_.hits("/pkg.zip"), 0u);
    EXPECT_FALSE(fs::exists(temp_ / "vellomark-manager"));
}

TEST_F(FetchAndCacheLatest, AFailedDownloadChangesNothingInTheAnswer) {
    // A relative path, an empty URL and an address that serves nothing all fail to download. Yet
    // the command succeeds and hands back the record exactly as the portal sent it.
    for (const char* url : {"/pkg.zip", "", "http://127.0.0.1:9/none.zip"}) {
        answer(std::string(R"({"version":"3","downloadUrl":")") + url + R"("})");
        auto info = fetch_and_cache_latest(env_);
        ASSERT_TRUE(info) << url << ": " << info.error();
        EXPECT_EQ(info->downloadUrl, url);
        EXPECT_EQ(info->version, "3");
    }
    // "/pkg.zip" is not resolved against the portal.
    EXPECT_EQ(portal_.hits("/pkg.zip"), 0u);
    // No package was stored for version 3.
    EXPECT_FALSE(fs::exists(cached("3")));
}

TEST_F(FetchAndCacheLatest, RequestFailuresAreConnectFailures) {
    portal_.on(kInfo, Reply::text(404, "{}"));
    // A 404 on the info query is reported under "Failed to connect:" with the full query URL. A
    // connection that fails outright gets the same prefix.
    EXPECT_EQ(fetch_and_cache_latest(env_).error(),
              "Failed to connect: " + info_url() + ": status code 404");
    env_.portal_url = "http://127.0.0.1:9";
    EXPECT_THAT(fetch_and_cache_latest(env_).error(),
                StartsWith("Failed to connect: http://127.0.0.1:9/api/downloads/vellomark-ea/info: "
                           "Connection Failed: "));
}

TEST_F(FetchAndCacheLatest, BodiesThatAreNotTheRecord) {
    // The reader's own messages are its tests' business; here only how the command wraps them.
    const std::pair<Reply, std::string> cases[] = {
        {Reply::text(200, ""), "EOF while parsing a value at line 1 column 0"},
        {Reply{.status = 204}, "EOF while parsing a value at line 1 column 0"},
        {Reply::text(200, "<html></html>"), "expected value at line 1 column 1"},
        {Reply::text(200, R"({"version":1.2})"),
         "invalid type: floating point `1.2`, expected a string at line 1 column "},
        {Reply::text(200, R"(["a",1,"2"])"),
         "invalid length 3, expected struct VersionInfo with 4 elements at line 1 column "},
    };
    // Each body fails in the JSON reader, and the command puts "Failed to parse response: " before
    // the reader's "Failed to read JSON: " text. The last case shows that a record may also arrive
    // as an array of four values.
    for (const auto& [reply, message] : cases) {
        portal_.on(kInfo, reply);
        EXPECT_THAT(fetch_and_cache_latest(env_).error(),
                    StartsWith("Failed to parse response: Failed to read JSON: " + message));
    }
    // Without a record nothing is downloaded, so the cache folder is never made.
    EXPECT_FALSE(fs::exists(temp_ / "vellomark-manager"));
}

TEST_F(FetchAndCacheLatest, BrokenStreamsKeepTheJsonStep) {
    // The body is cut after 5 bytes. The broken stream surfaces through the JSON reader's message,
    // not as a connect failure.
    portal_.on(kInfo, Reply{.body = R"({"version":"1.2"})", .cut_after = 5});
    EXPECT_THAT(fetch_and_cache_latest(env_).error(),
                StartsWith("Failed to parse response: Failed to read JSON: "
                           "response body closed before all bytes were read"));
    // "{}" under a gzip header is not gzip data, so decoding stops at the header, still inside the
    // JSON step.
    portal_.on(kInfo, Reply{.headers = {{"content-encoding", "gzip"}}, .body = "{}"});
    EXPECT_THAT(fetch_and_cache_latest(env_).error(),
                StartsWith("Failed to parse response: Failed to read JSON: invalid gzip header"));
}

/// A body that gives some bytes, then fails as a stalled transfer does.
class StallingBody final : public ByteSource {
  public:
    // The first read gives one byte, an opening brace, so the JSON reader has already started.
    // Every later read reports a timeout. It assumes out has room for at least one byte.
    std::expected<std::size_t, StreamError> read(std::span<std::byte> out) override {
        if (given_) return std::unexpected(StreamError{.text = "timed out", .timed_out = true});
        given_ = true;
        out[0] = std::byte{'{'};
        return 1;
    }

  private:
    bool given_ = false;
};

TEST_F(FetchAndCacheLatest, ATimedOutBodyIsNotAJsonFailure) {
    StallingBody body;
    // Unlike the cut body, a timed-out stream is reported without the "Failed to read JSON:" part.
    EXPECT_THAT(read_latest_answer(body).error(),
                StartsWith("Failed to parse response: timed out"));
}

TEST_F(FetchAndCacheLatest, GzipRedirectsAndTls) {
#ifdef _WIN32
    // Skipped on Windows builds.
    GTEST_SKIP() << "the Windows build's test server speaks plain HTTP (TLS: windows_net_test)";
#endif
    HttpServer tls(HttpServer::Scheme::https);
    // The HTTPS info query redirects across to the plain-HTTP portal. Its gzip body holds a record
    // in array form with a null download URL.
    tls.on(kInfo, Reply::redirect(301, portal_.url("/gz")));
    portal_.on("/gz", Reply{.headers = {{"content-encoding", "gzip"}},
                            .body = test::gzip(R"(["f",7,"v",null])")});
    env_.portal_url = tls.origin();
    // Without the TLS server's root, the first call fails at the handshake, before any redirect is
    // seen.
    EXPECT_THAT(fetch_and_cache_latest(env_).error(),
                StartsWith("Failed to connect: " + tls.url(kInfo) +
                           ": Connection Failed: TLS handshake failed: "));
    env_.trusted_roots_pem = tls.root_pem();
    auto info = fetch_and_cache_latest(env_);
    ASSERT_TRUE(info) << info.error();
    // The null downloadUrl becomes an empty string, so no package is downloaded.
    EXPECT_EQ(*info,
              (VersionInfo{.fileName = "f", .fileSize = 7, .version = "v", .downloadUrl = {}}));
}

}  // namespace
}  // namespace vellomark::package
