#include "assets/embedded_assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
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

// One front-end build: every file is reached from the page document, named by it or by a file it
// names (the script names the logo), and every file but the document carries the content tag the
// build gives it, so that a new build never meets an old file in a cache.
TEST(EmbeddedAssets, HoldOnlyTheFilesThePageReachesEachWithItsContentTag) {
    const auto listed = embedded_assets().list_assets();
    std::set<std::string_view> reached{"/index.html"};
    std::vector<std::string> texts{text_of("/index.html")};
    for (bool grew = true; grew;) {
        grew = false;
        for (const AssetEntry& entry : listed) {
            if (reached.contains(entry.path)) continue;
            const auto names = [&](const std::string& text) {
                return text.find(entry.path) != std::string::npos;
            };
            if (std::ranges::any_of(texts, names)) {
                reached.insert(entry.path);
                texts.push_back(text_of(entry.path));
                grew = true;
            }
        }
    }
    const std::regex tagged(R"(/assets/[a-z]+-[A-Za-z0-9_-]{8}\.[a-z]+)");
    for (const AssetEntry& entry : listed) {
        EXPECT_TRUE(reached.contains(entry.path)) << entry.path << " is named by no page file";
        if (entry.path != "/index.html") {
            EXPECT_TRUE(std::regex_match(entry.path.begin(), entry.path.end(), tagged))
                << entry.path;
        }
    }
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
