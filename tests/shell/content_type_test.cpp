/*
 * Tests the three steps of asset typing. sniff_mime_type matches leading bytes against signatures
 * and finds nothing in plain text. type_from_extension maps the text after the path's last dot.
 * asset_content_type combines them: SVG by extension first, then a sniffed signature, then the
 * extension. bytes_of lets string literals stand in for byte spans.
 */
#include "shell/content_type.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/mime_sniff.h"

namespace vellomark::shell {
namespace {

// Views the string's characters without copying, so the span is only valid while that string
// lives.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string mp3_frames() {
    // Bit-rate index 9 at 44.1 kHz, no padding. The sniffing standard reads version bits 11 with
    // its MPEG-2.5 rate table (80 kbit/s), so it expects the next frame 144 * 80000 / 44100 = 261
    // bytes on.
    std::string frame("\xFF\xFB\x90\x00", 4);
    // Zero-pads the 4-byte header to the full 261-byte frame, so the second copy starts exactly
    // where the sniffer looks for the next header.
    frame.resize(261, '\0');
    // Two frames are needed: a single header appears among the near misses below.
    return frame + frame;
}

TEST(MimeSniff, RecognizesSignatures) {
    using namespace std::string_literals;
    // std::string rather than a view, so that the s-suffixed literals keep their embedded NUL
    // bytes instead of ending at the first one.
    const struct {
        std::string bytes;
        std::string_view type;
    } cases[] = {
        {"<!doctype html><html>", "text/html"},
        {"  \n\t<!DOCTYPE HTML>", "text/html"},
        {"<HtMl lang=\"en\">", "text/html"},
        {"<html>", "text/html"},
        {"<head>", "text/html"},
        {"<script src=x>", "text/html"},
        {"<p>text", "text/html"},
        {"<b>", "text/html"},
        {"<!-- comment -->", "text/html"},
        {"<?xml version=\"1.0\"?>", "text/xml"},
        {"%PDF-1.7", "application/pdf"},
        {"%!PS-Adobe-3.0", "application/postscript"},
        {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "image/png"},
        {"GIF89a\x01\x00"s, "image/gif"},
        {"GIF87a", "image/gif"},
        {"\xFF\xD8\xFF\xE0", "image/jpeg"},
        {"\0\0\1\0\1\0"s, "image/x-icon"},
        {"BM\x36\x00"s, "image/bmp"},
        {"RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
        {"RIFF\x24\0\0\0WAVEfmt "s, "audio/wave"},
        {"RIFF\x24\0\0\0AVI LIST"s, "video/avi"},
        {"FORM\0\0\0\0AIFF"s, "audio/aiff"},
        {"ID3\x04\x00"s, "audio/mpeg"},
        {mp3_frames(), "audio/mpeg"},
        {"OggS\0\2"s, "application/ogg"},
        {"MThd\0\0\0\6\0\1"s, "audio/midi"},
        {"\0\0\0\x18"
         "ftypmp42\0\0\0\0mp42isom"s,
         "video/mp4"},
        {"\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm\x42\x87"s, "video/webm"},
        {"\0\1\0\0\0\x0F"s, "font/ttf"},
        {"OTTO\0\x0B"s, "font/otf"},
        {"ttcf\0\1"s, "font/collection"},
        {"wOFF\0\1", "font/woff"},
        {"wOF2\0\1", "font/woff2"},
        {"\x1F\x8B\x08\0"s, "application/x-gzip"},
        {"PK\x03\x04\x14\0"s, "application/zip"},
        {"Rar \x1A\x07\0"s, "application/x-rar-compressed"},
    };
    for (const auto& c : cases) {
        // The raw bytes are streamed as the failure label; unprintable ones may look garbled, but
        // the row stays findable.
        EXPECT_EQ(sniff_mime_type(bytes_of(c.bytes)), c.type) << c.bytes;
    }
}

TEST(MimeSniff, FindsNothingInTextAndNearMisses) {
    using namespace std::string_literals;
    const std::string near_misses[] = {
        "",
        "const x = 1;",
        "body { margin: 0 }",
        "{\"json\": true}",
        "<pb",               // a tag needs a space or ">" after it
        "<html",             // ... even at the very end
        "x <html>",          // only white space may come first
        "\xEF\xBB\xBFtext",  // a byte-order mark says plain text
        "\xFF\xFB\x90\x00 only one frame"s,
        "\0\0\0\x18"
        "ftypqt  \0\0\0\0qt  qt  "s,
        std::string(34, 'a') + "LP",  // no Embedded OpenType rule: it would catch text
    };
    for (const std::string& bytes : near_misses) {
        // Each of these must fall through to the extension rule, so any signature match here is a
        // failure.
        EXPECT_EQ(sniff_mime_type(bytes_of(bytes)), std::nullopt) << bytes;
    }
    // Only the first 1445 bytes are looked at; white space before a tag counts toward them.
    EXPECT_EQ(sniff_mime_type(bytes_of(std::string(1430, ' ') + "<html>")), "text/html");
    EXPECT_EQ(sniff_mime_type(bytes_of(std::string(1440, ' ') + "<html>")), std::nullopt);
}

TEST(ContentType, ExtensionTable) {
    const struct {
        std::string_view path;
        std::string_view type;
    } cases[] = {
        {"a.css", "text/css"},
        {"a.less", "text/css"},
        {"a.sass", "text/css"},
        {"a.styl", "text/css"},
        {"a.csv", "text/csv"},
        {"a.html", "text/html"},
        {"a.ico", "image/vnd.microsoft.icon"},
        {"a.js", "text/javascript"},
        {"a.mjs", "text/javascript"},
        {"a.json", "application/json"},
        {"a.jsonld", "application/ld+json"},
        {"a.mp4", "video/mp4"},
        {"a.rtf", "application/rtf"},
        {"a.svg", "image/svg+xml"},
        {"a.txt", "text/plain"},
        {"a.bin", "application/octet-stream"},
        {"a.png", "text/html"},        // unknown extensions: HTML
        {"a.JS", "text/html"},         // compared as written
        {"dir.v2/file", "text/html"},  // the path's last ".", wherever it is
        {"README", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        // An extension missing from the table, or one in another case, gives HTML. A path with no
        // dot at all gives octet-stream. "dir.v2/file" shows that the dot search does not stop at
        // the last "/".
        EXPECT_EQ(type_from_extension(c.path), c.type) << c.path;
    }
}

TEST(ContentType, SvgThenSignatureThenExtension) {
    // The .svg extension wins even over bytes that sniff as HTML.
    EXPECT_EQ(asset_content_type("icon.svg", bytes_of("<html>")), "image/svg+xml");
    // A PNG signature overrides a .txt extension.
    EXPECT_EQ(asset_content_type("logo.txt", bytes_of("\x89PNG\r\n\x1A\n")), "image/png");
    // Here sniffed HTML beats the .ico extension, because a signature comes before the extension.
    EXPECT_EQ(asset_content_type("favicon.ico", bytes_of("<!doctype html>")), "text/html");
    // The byte-order mark stops sniffing, so the .css extension decides.
    EXPECT_EQ(asset_content_type("index.css", bytes_of("\xEF\xBB\xBF"
                                                       "body{}")),
              "text/css");
    EXPECT_EQ(asset_content_type("index-x.js", bytes_of("(()=>{})()")), "text/javascript");
}

}  // namespace
}  // namespace vellomark::shell
