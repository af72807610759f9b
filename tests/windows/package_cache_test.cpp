// The package cache on the Windows layer: the system's temporary folder as its parent, the cache
// folder, and a download that reaches the cache name only whole (renamed into place).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "grant_everyone.h"
#include "net/support/http_server.h"
#include "package/download_package.h"
#include "platform/fs.h"
#include "win_fixture.h"

namespace vellomark::package {
namespace {

namespace fs = std::filesystem;
using test::HttpServer;
using test::Reply;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vellomark::testing::narrow;
using vellomark::testing::TempFolder;
using vellomark::testing::wide;

std::string slurp(const std::string& path) {
    std::ifstream in(fs::path(wide(path)), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<std::string> listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(wide(folder)))) {
        names.push_back(narrow(e.path().filename().wstring()));
    }
    return names;
}

/// The temporary folder as the system reports it, asked here apart from the layer under test:
/// GetTempPath2W where kernel32 has it, else GetTempPathW.
std::string system_temp_folder() {
    using TempPath = DWORD(WINAPI*)(DWORD, LPWSTR);
    const auto temp_path_2 = reinterpret_cast<TempPath>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
    wchar_t buffer[MAX_PATH + 2];
    const DWORD n =
        temp_path_2 ? temp_path_2(MAX_PATH + 2, buffer) : ::GetTempPathW(MAX_PATH + 2, buffer);
    return narrow(std::wstring(buffer, n));
}

class PackageCache : public ::testing::Test {
  protected:
    void SetUp() override {
        env_.temp_folder = temp_.path();
        server_.on("/pkg.zip", Reply{.body = "PK package bytes"});
    }
    std::string cache() const { return temp_.at("vellomark-manager"); }
    std::string cached(std::string_view version) const {
        return cache() + "\\Vellomark-MT5-EA_v" + std::string(version) + ".zip";
    }

    TempFolder temp_;
    CommandEnv env_;
    HttpServer server_;
};

TEST_F(PackageCache, LivesInTheSystemsTemporaryFolder) {
    // A version of this run's own, so the user's real cache is never touched.
    const std::string version = "wine-test-" + std::to_string(::GetCurrentProcessId());
    const std::string expected =
        system_temp_folder() + "vellomark-manager\\Vellomark-MT5-EA_v" + version + ".zip";
    const CommandEnv system_env{.portal_url = {}, .trusted_roots_pem = {}};
    const auto path = download_package(system_env, server_.url("/pkg.zip"), version);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, expected);
    EXPECT_EQ(slurp(expected), "PK package bytes");
    EXPECT_EQ(download_package(system_env, server_.url("/pkg.zip"), version), expected);
    EXPECT_EQ(server_.hits("/pkg.zip"), 1u);
    ::DeleteFileW(wide(expected).c_str());
}

TEST_F(PackageCache, DownloadsOnceAndLeavesOnlyTheCachedFile) {
    const auto first = download_package(env_, server_.url("/pkg.zip"), "1.2");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, cached("1.2"));
    EXPECT_EQ(slurp(*first), "PK package bytes");
    EXPECT_EQ(download_package(env_, "", "1.2"), *first) << "a hit needs no address";
    EXPECT_EQ(server_.hits("/pkg.zip"), 1u);
    EXPECT_THAT(listing(cache()), ElementsAre("Vellomark-MT5-EA_v1.2.zip"));
}

TEST_F(PackageCache, FailedDownloadsLeaveNothingAtTheCacheName) {
    server_.on("/cut.zip", Reply{.body = "PK package bytes", .cut_after = 4});
    server_.on("/gone.zip", Reply::text(404, "gone"));
    EXPECT_EQ(download_package(env_, server_.url("/cut.zip"), "1").error(),
              "Failed to read: response body closed before all bytes were read");
    EXPECT_EQ(download_package(env_, server_.url("/gone.zip"), "1").error(),
              "Download failed: " + server_.url("/gone.zip") + ": status code 404");
    EXPECT_THAT(download_package(env_, "http://127.0.0.1:9/none.zip", "1").error(),
                ::testing::StartsWith("Download failed: http://127.0.0.1:9/none.zip: "
                                      "Connection Failed: "));
    EXPECT_THAT(listing(cache()), IsEmpty());
    // The next call downloads again and succeeds.
    EXPECT_EQ(download_package(env_, server_.url("/pkg.zip"), "1"), cached("1"));
}

TEST_F(PackageCache, WhateverIsAtTheCacheNameCounts) {
    temp_.folder("vellomark-manager\\Vellomark-MT5-EA_vfolder.zip");
    temp_.file("vellomark-manager\\Vellomark-MT5-EA_vempty.zip", "");
    EXPECT_EQ(download_package(env_, server_.url("/pkg.zip"), "folder"), cached("folder"));
    EXPECT_EQ(download_package(env_, server_.url("/pkg.zip"), "empty"), cached("empty"));
    EXPECT_EQ(server_.hits("/pkg.zip"), 0u);
}

// Others could plant a package in a cache folder they may write: it is refused before any
// request, and nothing is downloaded into it.
TEST_F(PackageCache, CacheFolderOthersMayWriteIsRefused) {
    vellomark::testing::let_everyone_add_files(temp_.folder("vellomark-manager"));
    EXPECT_EQ(download_package(env_, server_.url("/pkg.zip"), "1.2").error(),
              "Failed to create temp directory: " +
                  platform::os_error_text(static_cast<int>(ERROR_ACCESS_DENIED)));
    EXPECT_EQ(server_.hits("/pkg.zip"), 0u);
    EXPECT_THAT(listing(cache()), IsEmpty());
}

TEST_F(PackageCache, CacheFolderThatIsAFile) {
    temp_.file("vellomark-manager", "not a folder");
    const auto result = download_package(env_, server_.url("/pkg.zip"), "1.2");
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), ::testing::StartsWith("Failed to create "));
    EXPECT_EQ(slurp(cache()), "not a folder");
}

// Versions that would climb out of the cache folder or name a drive are refused before any
// request is made, and nothing is created.
TEST_F(PackageCache, VersionsThatAreNoPlainFileNamePart) {
    for (const char* version : {"..\\x", "../x", "a\\b", "a/b", "C:x", "..", "1..2"}) {
        const auto result = download_package(env_, server_.url("/pkg.zip"), version);
        ASSERT_FALSE(result) << version;
        EXPECT_EQ(result.error(), std::string("Invalid version: ") + version);
    }
    EXPECT_EQ(server_.hits("/pkg.zip"), 0u);
    EXPECT_FALSE(vellomark::testing::exists_no_follow(cache()));
}

}  // namespace
}  // namespace vellomark::package
