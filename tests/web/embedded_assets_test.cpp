#include "assets/embedded_assets.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "policy_digest.h"

namespace vellomark::assets {
namespace {

namespace fs = std::filesystem;

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

/// Every file of the folder that was embedded, by table path.
std::map<std::string, std::vector<std::uint8_t>> dist_files() {
    std::map<std::string, std::vector<std::uint8_t>> files;
    const fs::path dist = VELLOMARK_WEB_DIST;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[std::string("/").append(entry.path().lexically_relative(dist).generic_string())] =
                {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        }
    }
    return files;
}

TEST(EmbeddedAssets, HoldExactlyTheBuiltFilesAndDecodeToThem) {
    const auto files = dist_files();
    const auto listed = embedded_assets().list_assets();
    ASSERT_EQ(listed.size(), files.size());
    for (const AssetEntry& entry : listed) {
        const auto file = files.find(std::string(entry.path));
        ASSERT_NE(file, files.end()) << entry.path;
        EXPECT_EQ(embedded_assets().find_asset(entry.path), file->second) << entry.path;
        // Window-bits field 22: the stream's low four bits are 1 then 5 (22 - 17).
        ASSERT_FALSE(entry.stored.empty());
        EXPECT_EQ(entry.stored[0] & 0x0F, 0x0B) << entry.path;
    }
    EXPECT_TRUE(embedded_assets().find_asset("/index.html").has_value());
}

std::string text_of(std::string_view path) {
    const auto bytes = embedded_assets().find_asset(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// One front-end build: its script, document, logo and stylesheet, in that order, each asset
// named with the content tag the build gives it, and naming one another by those paths.
TEST(EmbeddedAssets, HoldTheFourFilesOfOneFrontEndBuildInTableOrder) {
    const std::array<std::regex, 4> expected = {
        std::regex(R"(/assets/index-[A-Za-z0-9_-]{8}\.js)"),
        std::regex(R"(/index\.html)"),
        std::regex(R"(/assets/logo-[A-Za-z0-9_-]{8}\.png)"),
        std::regex(R"(/assets/index-[A-Za-z0-9_-]{8}\.css)"),
    };
    const auto listed = embedded_assets().list_assets();
    ASSERT_EQ(listed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(std::regex_match(listed[i].path.begin(), listed[i].path.end(), expected[i]))
            << "entry " << i << ": " << listed[i].path;
    }

    const auto quoted = [](std::string_view path) {
        return std::string("\"").append(path).append("\"");
    };
    const std::string page = text_of("/index.html");
    EXPECT_NE(page.find(quoted(listed[0].path)), std::string::npos);
    EXPECT_NE(page.find(quoted(listed[3].path)), std::string::npos);
    EXPECT_NE(text_of(listed[0].path).find(listed[2].path), std::string::npos);
}

TEST(EmbeddedAssets, CarryTheScriptDigestForEveryPage) {
    std::vector<std::string> expected;
    for (const AssetEntry& entry : embedded_assets().list_assets()) {
        if (ends_with(entry.path, ".js")) {
            const auto plain = embedded_assets().find_asset(entry.path);
            ASSERT_TRUE(plain);
            expected.push_back(embed::sha256_policy_source(*plain).value());
        }
    }
    ASSERT_EQ(expected.size(), 1U) << "the page has one script";
    const auto digests = embedded_assets().policy_digests("/index.html");
    ASSERT_EQ(digests.size(), 1U);
    EXPECT_EQ(digests[0].kind, DigestKind::script);
    EXPECT_EQ(digests[0].text, expected[0]);
    EXPECT_EQ(digests[0].text.size(), 53U);
}

}  // namespace
}  // namespace vellomark::assets
