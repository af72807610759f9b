// The package cache: hits by existence, the version rule, downloads that reach the cache name only
// whole.
#include "package/download_package.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "net/support/http_server.h"
#include "platform/support/child_run.h"

namespace vellomark::package {
namespace {

namespace fs = std::filesystem;
using test::HttpServer;
using test::Reply;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Reads the whole file in binary mode, so the bytes compared against a package come back exactly
// as they were written, with no line-ending translation.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Each test gets its own folder under the system temporary folder, named with a random number, and
// points env_.temp_folder at it. The cache that download_package builds therefore lands in
// temp_/vellomark-manager and goes away with the folder in TearDown.
class DownloadPackage : public ::testing::Test {
  protected:
    void SetUp() override {
        temp_ =
            fs::temp_directory_path() / ("vm-cache-test-" + std::to_string(std::random_device{}()));
        fs::create_directories(temp_);
        env_.temp_folder = temp_.string();
        // The default package is the 16-byte text "PK package bytes". Tests that need other
        // answers add paths of their own to the same server.
        server_.on("/pkg.zip", Reply{.body = "PK package bytes"});
    }
    void TearDown() override { fs::remove_all(temp_); }

    fs::path cache() const { return temp_ / "vellomark-manager"; }
    // Builds the cache name the tests expect, with the version text pasted in unchanged. For
    // example, "1.2" gives temp_/vellomark-manager/Vellomark-MT5-EA_v1.2.zip.
    fs::path cached(std::string_view version) const {
        return cache() / ("Vellomark-MT5-EA_v" + std::string(version) + ".zip");
    }
    /// Everything in the cache folder, so that a leftover temporary file shows.
    std::vector<std::string> cache_listing() const {
        std::vector<std::string> names;
        // fs::directory_iterator throws when the folder is missing, so every call also relies on
        // the cache folder having been created. The sort makes the result independent of directory
        // order.
        for (const auto& entry : fs::directory_iterator(cache())) {
            names.push_back(entry.path().filename().string());
        }
        std::ranges::sort(names);
        return names;
    }

    fs::path temp_;
    CommandEnv env_;
    HttpServer server_;
};

TEST_F(DownloadPackage, SecondCallForAVersionIsAHitWithoutRequest) {
    auto first = download_package(env_, server_.url("/pkg.zip"), "1.2");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, cached("1.2").string());
    EXPECT_EQ(slurp(*first), "PK package bytes");
    // The second call names another URL, and the call after it an empty one. On its own, the empty
    // URL fails as a bad URL. Both calls answer the first path while the server still counts one
    // request. So a hit depends only on a file existing under the version's name, and it is
    // decided before the URL is read.
    auto second = download_package(env_, "http://127.0.0.1:9/elsewhere.zip", "1.2");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(download_package(env_, "", "1.2"), *first);
    EXPECT_EQ(server_.hits("/pkg.zip"), 1u);
    EXPECT_EQ(cache_listing(), std::vector<std::string>{"Vellomark-MT5-EA_v1.2.zip"});
}

TEST_F(DownloadPackage, EachVersionTextNamesItsOwnFile) {
    // Versions are not normalized. "1.2" and "1.2.0" are different files, an empty version gives
    // "Vellomark-MT5-EA_v.zip", and the spaces of " 1.2 " stay in the name. Six versions therefore
    // make six requests.
    for (const char* version : {"1.2", "1.2.0", "v1.2", "", "Unknown", " 1.2 "}) {
        auto path = download_package(env_, server_.url("/pkg.zip"), version);
        ASSERT_TRUE(path) << version << ": " << path.error();
        EXPECT_EQ(*path, cached(version).string());
    }
    EXPECT_EQ(server_.hits("/pkg.zip"), 6u);
    EXPECT_TRUE(fs::exists(cache() / "Vellomark-MT5-EA_v.zip"));
}

TEST_F(DownloadPackage, RefusedVersionsTouchNothing) {
    // Each of these texts, pasted into the name, would hold a path separator, a drive-like colon
    // or "..". "1..2" shows that ".." is refused even between other characters. The refusal comes
    // before the cache folder is made and before any request.
    for (const char* version : {"../x", "a/b", "a\\b", "C:x", "..", "1..2"}) {
        EXPECT_EQ(download_package(env_, server_.url("/pkg.zip"), version).error(),
                  std::string("Invalid version: ") + version);
    }
    EXPECT_FALSE(fs::exists(cache()));
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(DownloadPackage, MissingParentsOfTheCacheAreCreated) {
    // Two missing levels below the existing temp_ folder; the call creates them along with the
    // cache folder.
    env_.temp_folder = (temp_ / "a" / "b").string();
    auto path = download_package(env_, server_.url("/pkg.zip"), "1");
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path,
              (temp_ / "a" / "b" / "vellomark-manager" / "Vellomark-MT5-EA_v1.zip").string());
}

TEST_F(DownloadPackage, AFileInPlaceOfTheCacheFolderIsLeftAlone) {
    // A regular file sits where the cache folder belongs. The request is still made once, the
    // error names the file-creation step, and the file keeps its text.
    std::ofstream(cache()) << "not a folder";
    EXPECT_EQ(download_package(env_, server_.url("/pkg.zip"), "1.2").error(),
              "Failed to create file: Not a directory (os error 20)");
    EXPECT_EQ(server_.hits("/pkg.zip"), 1u);
    EXPECT_EQ(slurp(cache()), "not a folder");
}

TEST_F(DownloadPackage, AnythingAtThePackagePathIsAHit) {
    // A folder at one package name (this also creates the cache folder) and an empty file at
    // another both count as cached packages, so neither makes a request.
    fs::create_directories(cached("folder"));
    fs::create_directories(cache());
    std::ofstream(cached("empty")).close();
    EXPECT_EQ(download_package(env_, server_.url("/pkg.zip"), "folder"), cached("folder").string());
    EXPECT_EQ(download_package(env_, server_.url("/pkg.zip"), "empty"), cached("empty").string());
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(DownloadPackage, FailedDownloadsLeaveNoFile) {
    // Four ways to fail: a 404 status, a body cut after 1000 of its 100000 bytes, an empty URL,
    // and a path with no scheme or host. None of them leaves a name in the cache.
    server_.on("/gone.zip", Reply::text(404, "no"));
    server_.on("/cut.zip", Reply{.body = std::string(100'000, 'x'), .cut_after = 1000});
    EXPECT_EQ(download_package(env_, server_.url("/gone.zip"), "1").error(),
              "Download failed: " + server_.url("/gone.zip") + ": status code 404");
    EXPECT_EQ(download_package(env_, server_.url("/cut.zip"), "1").error(),
              "Failed to read: response body closed before all bytes were read");
    EXPECT_EQ(download_package(env_, "", "1").error(),
              "Download failed: Bad URL: relative URL without a base");
    EXPECT_EQ(download_package(env_, "/api/pkg.zip", "1").error(),
              "Download failed: Bad URL: relative URL without a base");
    EXPECT_TRUE(cache_listing().empty());
    // The next call tries again.
    EXPECT_EQ(download_package(env_, server_.url("/gone.zip"), "1").error(),
              "Download failed: " + server_.url("/gone.zip") + ": status code 404");
    // The repeated 404 reaches the server again, so a failure is not remembered as a cached
    // result.
    EXPECT_EQ(server_.hits("/gone.zip"), 2u);
}

TEST_F(DownloadPackage, FailedWriteLeavesNothingUnderTheCacheName) {
    // Files may grow to 10 bytes in the child: the 16-byte package cannot be written whole.
    const std::string seen = testing::run_in_child({.file_size_limit = 10}, [&] {
        // This runs in a child process whose file-size limit is 10 bytes, so writing the 16-byte
        // package fails with EFBIG. The child hands its result back as text.
        auto stored = download_package(env_, server_.url("/pkg.zip"), "1.2");
        return stored ? "stored " + *stored : stored.error();
    });
    EXPECT_EQ(seen, "Failed to write: File too large (os error 27)");
    EXPECT_TRUE(cache_listing().empty());
    // Nothing was left to pass for the package, so the next call downloads it whole.
    auto again = download_package(env_, server_.url("/pkg.zip"), "1.2");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(slurp(*again), "PK package bytes");
    // The child's request reached the same server, so the count is two. The download in the
    // parent, without the limit, stores the package whole.
    EXPECT_EQ(server_.hits("/pkg.zip"), 2u);
    EXPECT_EQ(cache_listing(), std::vector<std::string>{"Vellomark-MT5-EA_v1.2.zip"});
}

// The download is written to a file made new under a name of its own, never through a name
// that someone could have prepared beside the cache name.
TEST_F(DownloadPackage, NamesBesideTheCacheNameAreNeverWrittenThrough) {
    // Symbolic links to a file outside the cache are planted under names ending in .part, .tmp and
    // .partial beside the cache name. If the download wrote through any of them, "victim" would
    // hold the package bytes.
    fs::create_directories(cache());
    const fs::path victim = temp_ / "victim";
    std::ofstream(victim) << "victim's own";
    for (const char* planted : {"Vellomark-MT5-EA_v1.2.zip.part", "Vellomark-MT5-EA_v1.2.zip.tmp",
                                "Vellomark-MT5-EA_v1.2.zip.partial"}) {
        fs::create_symlink(victim, cache() / planted);
    }
    auto path = download_package(env_, server_.url("/pkg.zip"), "1.2");
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(slurp(*path), "PK package bytes");
    // The package is a new regular file, not one of the links renamed into place.
    EXPECT_FALSE(fs::is_symlink(*path));
    EXPECT_EQ(slurp(victim), "victim's own");
    // The three links are still there and nothing else is. So whatever file the download wrote
    // first is gone once the package has its name.
    EXPECT_EQ(cache_listing(),
              (std::vector<std::string>{
                  "Vellomark-MT5-EA_v1.2.zip", "Vellomark-MT5-EA_v1.2.zip.part",
                  "Vellomark-MT5-EA_v1.2.zip.partial", "Vellomark-MT5-EA_v1.2.zip.tmp"}));
}

TEST_F(DownloadPackage, GzipPackageIsStoredDecodedAndRedirectsAreFollowed) {
    // The body is gzip-compressed under a content-encoding header and reached through a 302. The
    // stored file holds the decoded text, not the transfer encoding.
    server_.on("/gz.zip", Reply{.headers = {{"content-encoding", "gzip"}},
                                .body = test::gzip("PK zipped twice")});
    server_.on("/latest.zip", Reply::redirect(302, "/gz.zip"));
    auto path = download_package(env_, server_.url("/latest.zip"), "2");
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(slurp(*path), "PK zipped twice");
}

TEST_F(DownloadPackage, HttpsTrustsOnlyTheGivenRoots) {
    // The HTTPS test server has a root of its own. The first call fails in the TLS handshake while
    // that root is not in env_.trusted_roots_pem; the same call succeeds once it is.
    HttpServer tls(HttpServer::Scheme::https);
    tls.on("/pkg.zip", Reply{.body = "PK over tls"});
    EXPECT_THAT(download_package(env_, tls.url("/pkg.zip"), "1").error(),
                StartsWith("Download failed: " + tls.url("/pkg.zip") +
                           ": Connection Failed: TLS handshake failed: "));
    env_.trusted_roots_pem = tls.root_pem();
    auto path = download_package(env_, tls.url("/pkg.zip"), "1");
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(slurp(*path), "PK over tls");
}

TEST_F(DownloadPackage, TheCacheFolderIsMadeForTheUserAlone) {
    env_.temp_folder = (temp_ / "a" / "b").string();
    // A umask of 0 leaves the requested mode unmasked, so the check below sees exactly what the
    // code asked for. The old mask is restored right after the call, before any ASSERT can return
    // early and leave 0 for later tests.
    const mode_t old_mask = ::umask(0);
    auto path = download_package(env_, server_.url("/pkg.zip"), "1");
    ::umask(old_mask);
    ASSERT_TRUE(path) << path.error();
    for (const fs::path& made :
         {temp_ / "a", temp_ / "a" / "b", temp_ / "a" / "b" / "vellomark-manager"}) {
        // Only the folders the call made are checked, since temp_ already existed. Each must be
        // exactly 0700 (owner_all).
        EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all) << made;
    }
}

// A cache folder that someone else could have filled is never used: a package planted in it
// would be installed, a link planted in it written through.
TEST_F(DownloadPackage, ACacheFolderThatIsNotPrivateIsRefused) {
    // needs_root marks a case that must give a folder to another owner, which only root can do.
    struct Case {
        const char* label;
        std::function<void(const fs::path&)> make;
        const char* error;
        bool needs_root = false;
    };
    const Case cases[] = {
        {"writable by all",
         [](const fs::path& cache) {
             fs::create_directories(cache);
             // perms::all is 0777, so any user could add files.
             fs::permissions(cache, fs::perms::all);
         },
         "Permission denied (os error 13)"},
        {"writable by the group",
         [](const fs::path& cache) {
             fs::create_directories(cache);
             // 0770: members of the group could add files.
             fs::permissions(cache, fs::perms::owner_all | fs::perms::group_all);
         },
         "Permission denied (os error 13)"},
        {"another user's",
         [](const fs::path& cache) {
             fs::create_directories(cache);
             // 0755 and then owned by testing::kUnprivilegedId: only the owner can write, but that
             // owner is not the user running the test.
             fs::permissions(cache, fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
             EXPECT_EQ(::lchown(cache.c_str(), testing::kUnprivilegedId, testing::kUnprivilegedId),
                       0);
         },
         "Permission denied (os error 13)", true},
        {"a link to a folder",
         [&](const fs::path& cache) {
             fs::create_directories(temp_ / "elsewhere");
             // The cache path is a symbolic link to a real folder. The expected error is ELOOP.
             fs::create_directory_symlink(temp_ / "elsewhere", cache);
         },
         "Too many levels of symbolic links (os error 40)"},
    };
    for (const Case& c : cases) {
        // Skipped without root, since lchown to another user would fail.
        if (c.needs_root && ::geteuid() != 0) continue;
        // Each case starts without the folder the previous case made.
        fs::remove_all(cache());
        c.make(cache());
        // A file planted at the package name would be a cache hit if the folder were accepted. The
        // error, the unchanged contents and the empty request list show that the folder is checked
        // before the cache lookup and before any download.
        std::ofstream(cached("7")) << "PK planted";
        EXPECT_EQ(download_package(env_, server_.url("/pkg.zip"), "7").error(),
                  std::string("Failed to create temp directory: ") + c.error)
            << c.label;
        EXPECT_EQ(slurp(cached("7")), "PK planted") << c.label;
    }
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(DownloadPackage, NoTemporaryFolder) {
    // An empty temp_folder is refused with an error of its own.
    env_.temp_folder = "";
    EXPECT_EQ(download_package(env_, server_.url("/pkg.zip"), "1").error(),
              "Failed to create temp directory: no temporary folder is known");
}

}  // namespace
}  // namespace vellomark::package
