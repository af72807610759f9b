/*
 * Tests serve_asset, which turns a requested URL into a key in a table of Brotli-compressed assets
 * and decompresses the entry it finds. It answers with status 200, a content type and an
 * Access-Control-Allow-Origin header naming the local origin. When the key misses or the stream is
 * damaged, it falls back to /index.html, and it fails only when that page too is absent.
 * asset_request_path (URL to path) and asset_key (path to table key), the two steps behind the
 * lookup, are also tested alone.
 */
#include "shell/serve_asset.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "brotli_fixture.h"
#include "shell/local_origin.h"

namespace vellomark::shell {
namespace {

using assets::AssetEntry;
using assets::WebAssetTable;
using testing::brotli_compress;

const std::string kScript = "const a=1;console.log(a);export{a};";
const std::string kPage =
    "<!doctype html>\n<html><head><script type=\"module\" src=\"/assets/index-T.js\"></script>"
    "</head><body><div id=\"root\"></div></body></html>\n";
// The explicit length of 16 keeps the NUL bytes of the PNG header, which a plain literal would end
// at.
const std::string kLogo = std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) + "rest of a png";
const std::string kStyle = "body{margin:0}";

// Copies bytes into a string so bodies compare against the text constants.
std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

/// A table shaped like the real one: script, page, logo, stylesheet.
class ServeAssetTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, so the compressed buffers exist before entries_
    // refers to them, and entries_ before table_.
    std::vector<std::uint8_t> script_ = brotli_compress(kScript);
    std::vector<std::uint8_t> page_ = brotli_compress(kPage);
    std::vector<std::uint8_t> logo_ = brotli_compress(kLogo);
    std::vector<std::uint8_t> style_ = brotli_compress(kStyle);
    // The damaged-stream test swaps entries_[2].stored after construction and expects table_ to
    // see it, so table_ reads entries_ in place.
    std::array<AssetEntry, 4> entries_{{{"/assets/index-T.js", script_},
                                        {"/index.html", page_},
                                        {"/assets/logo-T.png", logo_},
                                        {"/assets/index-T.css", style_}}};
    WebAssetTable table_{entries_, {}};
};

TEST_F(ServeAssetTest, AnswersEachRequestedPathAsTheRulesSay) {
    const struct {
        std::string_view url;
        const std::string& body;
        std::string_view type;
    } cases[] = {
        {"app://localhost/", kPage, "text/html"},
        {"app://localhost", kPage, "text/html"},
        {"app://localhost/index.html", kPage, "text/html"},
        {"app://localhost/index", kPage, "text/html"},  // path + ".html"
        {"app://localhost/assets/index-T.js", kScript, "text/javascript"},
        {"app://localhost/assets/index-T.css", kStyle, "text/css"},
        {"app://localhost/assets/logo-T.png", kLogo, "image/png"},
        // the page names "/favicon.ico", which the table lacks: the page document, as HTML
        {"app://localhost/favicon.ico", kPage, "text/html"},
        {"app://localhost/no/such/file.js", kPage, "text/html"},
        {"app://localhost/assets/index-T.js?v=2#top", kScript, "text/javascript"},
        {"app://localhost/assets/index-T.js#frag?x", kScript, "text/javascript"},
        {"app://localhost/assets/logo-T.png/", kLogo, "image/png"},
        {"app://localhost/assets%2Findex-T.css", kStyle, "text/css"},
        {"app://localhost/assets%2findex-T.css", kStyle, "text/css"},
        {"app://localhost/%61ssets/index-T.js", kScript, "text/javascript"},
        // letter case matters: only the last fallback answers
        {"app://localhost/INDEX.HTML", kPage, "text/html"},
        {"app://localhost/Assets/Index-T.js", kPage, "text/html"},
        // key form: empty and "." components vanish, "\" separates, ".." stays (and misses)
        {"app://localhost//assets//./index-T.js", kScript, "text/javascript"},
        {"app://localhost/assets\\index-T.js", kScript, "text/javascript"},
        {"app://localhost/assets%5Cindex-T.css", kStyle, "text/css"},
        {"app://localhost/assets/x/../index-T.js", kPage, "text/html"},
        // another origin leaves no path at all
        {"https://evil.example/assets/index-T.js", kPage, "text/html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Only URLs of the origin passed here yield a path; any other origin gets the page
        // document.
        const auto response = serve_asset(table_, c.url, kLocalOrigin);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(text_of(response->body), c.body);
        EXPECT_EQ(response->content_type, c.type);
        using Headers = std::vector<std::pair<std::string, std::string>>;
        // Exactly these two headers, in this order, with the type repeated from content_type.
        EXPECT_EQ(response->headers, (Headers{{"Content-Type", std::string(c.type)},
                                              {"Access-Control-Allow-Origin", "app://localhost"}}));
    }
}

TEST_F(ServeAssetTest, ADamagedStreamFallsBackToThePageDocument) {
    auto cut = logo_;
    // Dropping the last three bytes leaves a truncated Brotli stream that cannot be fully decoded.
    cut.resize(cut.size() - 3);
    entries_[2].stored = cut;
    const auto response = serve_asset(table_, "app://localhost/assets/logo-T.png", kLocalOrigin);
    ASSERT_TRUE(response);
    EXPECT_EQ(text_of(response->body), kPage);
    EXPECT_EQ(response->content_type, "text/html");
}

TEST_F(ServeAssetTest, FailsOnlyWhenEvenThePageDocumentIsMissing) {
    // Only the script entry is kept. A root request needs /index.html and gets nothing, while a
    // direct hit on the script still succeeds.
    const WebAssetTable without_page{std::span(entries_).first(1), {}};
    EXPECT_FALSE(serve_asset(without_page, "app://localhost/", kLocalOrigin));
    EXPECT_TRUE(serve_asset(without_page, "app://localhost/assets/index-T.js", kLocalOrigin));
}

TEST(ServeAssetText, HtmlBodiesAreTextWithInvalidUtf8ReplacedOtherBodiesStayBytes) {
    const std::string page = "<html>caf\xE9 \xF0\x9F\x98\x80</html>";
    const std::string script = "x='\xE9';";
    const auto page_stored = brotli_compress(page);
    const auto script_stored = brotli_compress(script);
    const std::array<AssetEntry, 2> entries{
        {{"/index.html", page_stored}, {"/a.js", script_stored}}};
    const WebAssetTable table{entries, {}};
    // In the HTML body only the lone E9 byte becomes the replacement character; the valid
    // four-byte sequence is kept.
    EXPECT_EQ(text_of(serve_asset(table, "app://localhost/", kLocalOrigin)->body),
              "<html>caf\xEF\xBF\xBD \xF0\x9F\x98\x80</html>");
    // The same lone byte in a script body comes back unchanged, since non-HTML bodies stay raw
    // bytes.
    EXPECT_EQ(text_of(serve_asset(table, "app://localhost/a.js", kLocalOrigin)->body), script);
}

TEST(ServeAssetText, SvgTakesItsTypeFromTheExtension) {
    // The body contains a <p> element, yet the .svg extension still fixes the type.
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><p>not html</p></svg>";
    const auto stored = brotli_compress(svg);
    const auto page = brotli_compress("<!doctype html>");
    const std::array<AssetEntry, 2> entries{{{"/index.html", page}, {"/icon.svg", stored}}};
    const WebAssetTable table{entries, {}};
    EXPECT_EQ(serve_asset(table, "app://localhost/icon.svg", kLocalOrigin)->content_type,
              "image/svg+xml");
}

TEST(AssetRequestPath, FollowsTheStepsInOrder) {
    const struct {
        std::string_view url;
        std::string_view path;
    } cases[] = {
        {"app://localhost", "index.html"},
        {"app://localhost/", "index.html"},
        {"app://localhost//", ""},  // one trailing "/" goes, then one leading "/"
        {"app://localhost/a/b/", "a/b"},
        {"app://localhost/a?b/c#d", "a"},
        {"app://localhost/%2F", "/"},  // decoded after the trailing-slash step
        {"app://localhost/a%2F", "a/"},
        {"app://localhost/a%FFb",
         "a\xEF\xBF\xBD"
         "b"},
        {"app://localhost/100%", "100%"},
        {"app://localhost/%zz", "%zz"},
        {"other://localhost/a", "index.html"},
    };
    for (const auto& c : cases) {
        // "%FF" decodes to an invalid byte that becomes a replacement character. "100%" and "%zz"
        // are not complete escapes, so they stay literal. A URL of another scheme gives the
        // default "index.html".
        EXPECT_EQ(asset_request_path(c.url, kLocalOrigin), c.path) << c.url;
    }
}

TEST(AssetKey, NormalizesComponents) {
    const struct {
        std::string_view candidate;
        std::string_view key;
    } cases[] = {
        {"index.html", "/index.html"},
        {"a//b/./c/", "/a/b/c"},
        {"a\\b", "/a/b"},
        {"../a", "/../a"},
        {"", "/"},
        {".", "/"},
    };
    for (const auto& c : cases) {
        // Empty and "." components are dropped, backslash separates, a leading "/" is added, and
        // ".." is kept literally.
        EXPECT_EQ(asset_key(c.candidate), c.key) << c.candidate;
    }
}

}  // namespace
}  // namespace vellomark::shell
