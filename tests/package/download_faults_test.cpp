// The package cache under faults: the answer cut off at every stage of the transfer, and a disk
// that fills while the package is written. After each, the cache holds nothing but whole packages,
// and the next call for the same version downloads it again, whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "net/support/http_server.h"
#include "package/download_package.h"
#include "platform/fs.h"
#include "platform/support/temp_folder.h"
#include "support/fault_fixtures.h"

namespace vellomark::package {
namespace {

namespace fs = std::filesystem;
using test::HttpServer;
using test::Reply;
using vellomark::testing::SmallDisk;
using vellomark::testing::TempFolder;

/// Bytes that do not compress, so that a cut gzip stream is cut inside its data.
std::string noise(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 0x9E3779B9;
    for (char& c : bytes) {
        state = state * 1664525 + 1013904223;
        c = static_cast<char>(state >> 24U);
    }
    return bytes;
}

/// Every name in `folder`, with each file's size, so that a leftover partial file shows.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string() + " " +
                        std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
    }
    std::ranges::sort(names);
    return names;
}

const std::string kPackage = "PK" + noise(100'000);

struct CutCase {
    const char* stage;
    Reply reply;
    const char* error;  ///< after "Failed to read: "; nullptr: "Download failed: {url}: ..."
};
void PrintTo(const CutCase& c, std::ostream* out) { *out << c.stage; }

std::vector<CutCase> cut_cases() {
    const std::string gzipped = test::gzip(kPackage);
    // Chunks of 4 KiB go out as "1000\r\n", the data, "\r\n": 4104 bytes on the wire.
    constexpr std::size_t kChunk = 4104;
    const auto gzip_header = std::pair<std::string, std::string>{"content-encoding", "gzip"};
    return {
        {"status_line", Reply{.raw = "HTTP/1.1 20"}, nullptr},
        {"inside_the_head", Reply{.raw = "HTTP/1.1 200 OK\r\ncontent-length: 100002\r\ncont"},
         nullptr},
        {"before_the_blank_line", Reply{.raw = "HTTP/1.1 200 OK\r\ncontent-length: 100002\r\n"},
         nullptr},
        {"body_start", Reply{.body = kPackage, .cut_after = 0},
         "response body closed before all bytes were read"},
        {"mid_body", Reply{.body = kPackage, .cut_after = 50'000},
         "response body closed before all bytes were read"},
        {"last_byte", Reply{.body = kPackage, .cut_after = kPackage.size() - 1},
         "response body closed before all bytes were read"},
        {"mid_gzip_by_length",
         Reply{.headers = {gzip_header}, .body = gzipped, .cut_after = gzipped.size() / 2},
         "response body closed before all bytes were read"},
        {"mid_gzip_by_close",
         Reply{.headers = {gzip_header},
               .body = gzipped,
               .framing = Reply::Framing::close,
               .cut_after = gzipped.size() / 2},
         "unexpected end of gzip stream"},
        {"gzip_trailer_by_close",
         Reply{.headers = {gzip_header},
               .body = gzipped,
               .framing = Reply::Framing::close,
               .cut_after = gzipped.size() - 4},
         "unexpected end of gzip stream"},
        {"mid_chunk",
         Reply{.body = kPackage, .framing = Reply::Framing::chunked, .cut_after = 6000},
         "Error while decoding chunks"},
        {"between_chunks",
         Reply{.body = kPackage, .framing = Reply::Framing::chunked, .cut_after = 3 * kChunk},
         "Error while decoding chunks"},
        {"inside_a_chunk_size",
         Reply{.body = kPackage, .framing = Reply::Framing::chunked, .cut_after = 3 * kChunk + 2},
         "Error while decoding chunks"},
        // 24 whole chunks and the short one ("6a2\r\n", 1698 bytes, "\r\n"); no "0\r\n\r\n".
        {"before_the_last_chunk",
         Reply{.body = kPackage,
               .framing = Reply::Framing::chunked,
               .cut_after = 24 * kChunk + 5 + 1698 + 2},
         "Error while decoding chunks"},
        {"gzip_in_chunks",
         Reply{.headers = {gzip_header},
               .body = gzipped,
               .framing = Reply::Framing::chunked,
               .cut_after = 2 * kChunk + 100},
         "Error while decoding chunks"},
    };
}

class CutDownload : public ::testing::TestWithParam<CutCase> {
  protected:
    TempFolder temp_;
    CommandEnv env_{.temp_folder = temp_.path()};
    fs::path cache_ = fs::path(temp_.path()) / "vellomark-manager";
    HttpServer server_;
};

TEST_P(CutDownload, LeavesNothingAndTheNextCallGetsItWhole) {
    const CutCase& c = GetParam();
    server_.on("/pkg.zip", c.reply);
    const std::string url = server_.url("/pkg.zip");
    const auto cut = download_package(env_, url, "1.2");
    ASSERT_FALSE(cut) << "stored " << *cut;
    if (c.error != nullptr) {
        EXPECT_EQ(cut.error(), std::string("Failed to read: ") + c.error);
    } else {
        EXPECT_THAT(cut.error(), ::testing::StartsWith("Download failed: " + url + ": "));
    }
    EXPECT_THAT(listing(cache_), ::testing::IsEmpty());

    server_.on("/pkg.zip", Reply{.body = kPackage});
    const auto whole = download_package(env_, url, "1.2");
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(platform::read_whole_file(*whole), kPackage);
    EXPECT_THAT(listing(cache_), ::testing::ElementsAre("Vellomark-MT5-EA_v1.2.zip 100002"));
}

INSTANTIATE_TEST_SUITE_P(Stages, CutDownload, ::testing::ValuesIn(cut_cases()),
                         [](const auto& test) { return std::string(test.param.stage); });

TEST(DownloadOnAFullDisk, LeavesNoPartOfThePackage) {
    TempFolder temp;
    SmallDisk disk(temp.at("disk"));
    if (!disk.why_not().empty()) {
        GTEST_SKIP() << "no small tmpfs for a full disk (mount: " << disk.why_not() << ")";
    }
    HttpServer server;
    server.on("/pkg.zip", Reply{.body = kPackage});
    server.on("/small.zip", Reply{.body = "PK small"});
    const CommandEnv env{.temp_folder = temp.at("disk")};
    const fs::path cache = fs::path(temp.at("disk")) / "vellomark-manager";

    EXPECT_EQ(download_package(env, server.url("/pkg.zip"), "1.2").error(),
              "Failed to write: No space left on device (os error 28)");
    EXPECT_THAT(listing(cache), ::testing::IsEmpty());
    // The space the cut write took is free again: a package that fits is stored whole.
    const auto small = download_package(env, server.url("/small.zip"), "1.3");
    ASSERT_TRUE(small) << small.error();
    EXPECT_EQ(platform::read_whole_file(*small), "PK small");
    EXPECT_THAT(listing(cache), ::testing::ElementsAre("Vellomark-MT5-EA_v1.3.zip 8"));
}

}  // namespace
}  // namespace vellomark::package
