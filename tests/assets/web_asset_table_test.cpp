/*
 * Checks the asset table: exact-path lookups that decode Brotli into a fresh buffer each time,
 * listing of the stored bytes in table order without copies, CSP digests with the global ones
 * ahead of a page's own, and broken or huge streams.
 */
#include "assets/web_asset_table.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "brotli_fixture.h"

namespace vellomark::assets {
namespace {

using testing::brotli_compress;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

class WebAssetTableTest : public ::testing::Test {
  protected:
    // Members are initialised in declaration order, so both stored vectors exist before entries_
    // refers to them, and table_ is built last.
    const std::string script_ = "console.log('hi');" + std::string(5000, ';');
    const std::string page_ = "<!doctype html><html><body>page</body></html>";
    std::vector<std::uint8_t> script_stored_ = brotli_compress(script_);
    std::vector<std::uint8_t> page_stored_ = brotli_compress(page_);
    std::array<AssetEntry, 2> entries_{
        {{"/assets/index-x.js", script_stored_}, {"/index.html", page_stored_}}};
    std::array<PolicyDigest, 1> global_{{{DigestKind::script, "'sha256-abc='"}}};
    WebAssetTable table_{entries_, global_};
};

TEST_F(WebAssetTableTest, FindsEntriesByExactPathAndDecodesThem) {
    EXPECT_EQ(table_.find_asset("/index.html"), bytes_of(page_));
    EXPECT_EQ(table_.find_asset("/assets/index-x.js"), bytes_of(script_));
    // Case, a missing leading slash, a trailing slash, the empty path and a path prefix are all
    // misses.
    for (const char* miss : {"/Index.html", "index.html", "/index.html/", "", "/assets"}) {
        EXPECT_FALSE(table_.find_asset(miss).has_value()) << miss;
    }
}

TEST_F(WebAssetTableTest, EveryLookupDecodesIntoABufferOfItsOwn) {
    auto first = table_.find_asset("/index.html");
    ASSERT_TRUE(first);
    (*first)[0] = 'X';
    EXPECT_EQ(table_.find_asset("/index.html"), bytes_of(page_));
}

TEST_F(WebAssetTableTest, ListsStoredBytesInTableOrder) {
    const auto listed = table_.list_assets();
    ASSERT_EQ(listed.size(), 2U);
    EXPECT_EQ(listed[0].path, "/assets/index-x.js");
    EXPECT_EQ(listed[1].path, "/index.html");
    EXPECT_EQ(listed[1].stored.data(), page_stored_.data()) << "the table copies nothing";
    EXPECT_EQ(listed[1].stored.size(), page_stored_.size());
}

TEST_F(WebAssetTableTest, PolicyDigestsAreTheGlobalOnesThenThePagesOwn) {
    const auto digests = table_.policy_digests("/index.html");
    ASSERT_EQ(digests.size(), 1U);
    EXPECT_EQ(digests[0].kind, DigestKind::script);
    EXPECT_EQ(digests[0].text, "'sha256-abc='");

    // Only /other.html has digests of its own; /index.html keeps just the single global one.
    const std::array<PolicyDigest, 1> page_own{{{DigestKind::style, "'sha256-style='"}}};
    const std::array<PageDigests, 1> pages{{{"/other.html", page_own}}};
    const WebAssetTable with_pages{entries_, global_, pages};
    EXPECT_EQ(with_pages.policy_digests("/index.html").size(), 1U);
    const auto other = with_pages.policy_digests("/other.html");
    ASSERT_EQ(other.size(), 2U);
    EXPECT_EQ(other[0].text, "'sha256-abc='");
    EXPECT_EQ(other[1].kind, DigestKind::style);
    EXPECT_EQ(other[1].text, "'sha256-style='");
}

TEST(BrokenStreams, AreTreatedAsAbsent) {
    const auto good = brotli_compress(std::string(3000, 'a') + "tail");
    auto cut = good;
    // Four broken forms: the first half of a stream, one extra byte after a complete stream, no
    // bytes at all, and plain text. Each must give no value rather than throw.
    cut.resize(cut.size() / 2);
    auto trailing = good;
    trailing.push_back(0x00);
    const std::vector<std::uint8_t> empty;
    const std::vector<std::uint8_t> garbage = bytes_of("this is not a brotli stream at all");

    const std::array<AssetEntry, 4> entries{
        {{"/cut", cut}, {"/trailing", trailing}, {"/empty", empty}, {"/garbage", garbage}}};
    const WebAssetTable table{entries, {}};
    for (const AssetEntry& entry : entries) {
        EXPECT_FALSE(table.find_asset(entry.path).has_value()) << entry.path;
    }
}

TEST(LargeOutput, GrowsFarBeyondTheStoredSize) {
    // 3 MiB of 'z', with a letter from a seeded generator every 4096 bytes, so each run builds the
    // same text.
    std::string plain(3 << 20, 'z');
    std::mt19937 random(7);
    for (std::size_t i = 0; i < plain.size(); i += 4096) {
        plain[i] = static_cast<char>('a' + random() % 26);
    }
    const auto stored = brotli_compress(plain);
    // Stored at under 1/20 of the plain size, so the decoder must grow its output far past the
    // input size.
    ASSERT_LT(stored.size() * 20, plain.size());
    const std::array<AssetEntry, 1> entries{{{"/big", stored}}};
    const WebAssetTable table{entries, {}};
    const auto found = table.find_asset("/big");
    ASSERT_TRUE(found);
    EXPECT_EQ(std::string(found->begin(), found->end()), plain);
}

}  // namespace
}  // namespace vellomark::assets
