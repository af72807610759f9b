#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "asset_folder.h"
#include "assets/brotli_decode.h"
#include "brotli_encode.h"
#include "policy_digest.h"
#include "table_source.h"

namespace vellomark::embed {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "embed-assets-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    void write(const std::string& relative, std::string_view content) const {
        const fs::path file = path_ / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }
    [[nodiscard]] const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

TEST(AssetFolder, ReadsEveryFileInTableOrder) {
    const TempFolder dist;
    dist.write("index.html", "<!doctype html>");
    dist.write("assets/index-x.js", "script");
    dist.write("assets/logo-y.png", "\x89PNG");
    dist.write("assets/index-z.css", "body{}");
    dist.write("about.html", "about");
    dist.write("assets/chunk.mjs", "chunk");
    dist.write("robots.txt", "robots");

    const auto files = read_asset_folder(dist.path());
    ASSERT_TRUE(files) << files.error();
    std::vector<std::string> paths;
    for (const AssetFile& file : *files) {
        paths.push_back(file.path);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/assets/chunk.mjs", "/assets/index-x.js",
                                               "/about.html", "/index.html", "/assets/logo-y.png",
                                               "/robots.txt", "/assets/index-z.css"}));
    EXPECT_EQ((*files)[1].bytes, bytes_of("script"));
    EXPECT_EQ((*files)[4].bytes, bytes_of("\x89PNG"));
}

TEST(AssetFolder, RefusesAFolderWithoutIndexHtml) {
    const TempFolder dist;
    dist.write("assets/index-x.js", "script");
    const auto files = read_asset_folder(dist.path());
    ASSERT_FALSE(files);
    EXPECT_NE(files.error().find("no index.html"), std::string::npos) << files.error();
    EXPECT_FALSE(read_asset_folder(dist.path() / "missing"));
}

TEST(PolicyDigest, IsQuotedSha256InPaddedBase64) {
    // SHA-256("abc") = ba7816bf 8f01cfea 414140de 5dae2223 b00361a3 96177a9c b410ff61 f20015ad
    EXPECT_EQ(sha256_policy_source(bytes_of("abc")),
              "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    const auto empty = sha256_policy_source({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    EXPECT_EQ(empty->size(), 53U);
}

/// Reads the stream header: the window-bits field, then the first meta-block's ISLAST flag and
/// declared length.
struct StreamHeader {
    int window_bits = 0;
    bool first_is_last = false;
    std::size_t first_length = 0;
};

StreamHeader read_header(const std::vector<std::uint8_t>& stream) {
    std::size_t bit = 0;
    auto take = [&](int count) {
        std::size_t value = 0;
        for (int i = 0; i < count; ++i, ++bit) {
            value |= static_cast<std::size_t>((stream.at(bit / 8) >> (bit % 8)) & 1) << i;
        }
        return value;
    };
    StreamHeader header;
    if (take(1) == 0) {
        header.window_bits = 16;
    } else {
        const auto n = take(3);
        header.window_bits = n != 0 ? static_cast<int>(17 + n) : 0;  // 0: the rarer forms
    }
    header.first_is_last = take(1) == 1;
    if (header.first_is_last && take(1) == 1) {
        return header;  // last and empty
    }
    const auto nibbles = take(2) + 4;
    header.first_length = take(static_cast<int>(nibbles * 4)) + 1;
    return header;
}

TEST(BrotliEncode, WritesOneFinalMetaBlockWithWindow22ThatDecodesBack) {
    std::string text;
    for (int i = 0; text.size() < 200'000; ++i) {
        text += "function f" + std::to_string(i) + "(a){return a*" + std::to_string(i % 97) + "}\n";
    }
    const auto plain = bytes_of(text);
    const auto stored = brotli_encode(plain);
    ASSERT_TRUE(stored);
    EXPECT_LT(stored->size(), plain.size() / 4);

    const StreamHeader header = read_header(*stored);
    EXPECT_EQ(header.window_bits, 22);
    EXPECT_TRUE(header.first_is_last);
    EXPECT_EQ(header.first_length, plain.size());

    EXPECT_EQ(assets::brotli_decode(*stored), plain);
    const auto empty = brotli_encode({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(assets::brotli_decode(*empty), std::vector<std::uint8_t>{});
}

TEST(TableSource, SpellsAnyPathAsAPlainCppLiteral) {
    const struct {
        std::string_view text;
        std::string_view literal;
    } cases[] = {
        {"/index.html", R"("/index.html")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"new\nline", R"("new\012line")"},
        {"\xC3\xA9"
         "1",
         R"("\303\2511")"},
        {"what?\?/", R"("what\077\077/")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cpp_string_literal(c.text), c.literal) << c.text;
    }
}

}  // namespace
}  // namespace vellomark::embed
