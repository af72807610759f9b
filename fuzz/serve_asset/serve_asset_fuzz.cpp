// serve_asset's path rules on any requested URL, over a small table shaped like the real one:
// the requested path and the lookup keys against a second reading of the rules, the entry served
// the first candidate that the table holds, the response's status, headers and content type as
// fixed, and content sniffing on any bytes.
#include <brotli/encode.h>

#include <algorithm>
#include <array>
#include <set>

#include "common/utf8.h"
#include "shell/content_type.h"
#include "shell/local_origin.h"
#include "shell/mime_sniff.h"
#include "shell/serve_asset.h"
#include "support/checks.h"

namespace vellomark::fuzz {
namespace {

using assets::AssetEntry;
using assets::WebAssetTable;

// Compresses `plain` in one call into a buffer sized by the encoder's worst-case bound plus slack.
// Any failure stops the run through fail, so every table entry holds a real stream.
std::vector<std::uint8_t> brotli(std::string_view plain) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
    std::size_t size = out.size();
    if (BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, 22, BROTLI_MODE_GENERIC, plain.size(),
                              reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                              out.data()) == BROTLI_FALSE) {
        fail("brotli compression failed");
    }
    // BrotliEncoderCompress sets `size` to the bytes it wrote, so the resize drops the unused
    // tail.
    out.resize(size);
    return out;
}

// One file of the test table: the key it is stored under, its uncompressed content, and whether
// its stored stream is cut.
struct Plain {
    std::string_view path;
    std::string bytes;
    bool damaged = false;  ///< stored as a stream that does not decode
};

// The paths cover a script, the page document, binary image bytes, a stylesheet, a page with
// non-UTF-8 bytes, text, a path without extension and a cut stream. Undamaged "/index.html" is
// what every request can fall back to.
const std::array<Plain, 8> kFiles = {{
    {"/assets/index-T.js", "const a=1;console.log(a);export{a};"},
    {"/index.html",
     "<!doctype html>\n<html><head><script type=\"module\" src=\"/assets/index-T.js\"></script>"
     "</head><body><div id=\"root\"></div></body></html>\n"},
    {"/assets/logo-T.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) + "rest of a png"},
    {"/assets/index-T.css", "body{margin:0}"},
    {"/docs/index.html", "<p>docs \xFF\xC3 with bytes that are not UTF-8</p>"},
    {"/notes.txt", "plain words"},
    {"/data", "no extension"},
    {"/broken.js", "a damaged stream", true},
}};

/// The table, built once: entries refer to the compressed bytes kept here.
struct Table {
    std::vector<std::vector<std::uint8_t>> stored;
    std::vector<AssetEntry> entries;
    // Starts empty and is replaced once `entries` is complete.
    WebAssetTable table{{}, {}};

    Table() {
        for (const Plain& file : kFiles) {
            stored.push_back(brotli(file.bytes));
            // Cutting off the second half leaves a stream without its end, and file_at treats this
            // entry as absent.
            if (file.damaged) stored.back().resize(stored.back().size() / 2);
        }
        // Entries pair each path with its stream by index, since `stored` was filled in kFiles
        // order.
        for (std::size_t i = 0; i < kFiles.size(); ++i)
            entries.push_back({kFiles[i].path, stored[i]});
        table = WebAssetTable(entries, {});
    }
};

// Every type the shell may answer with, so responses and sniffing are checked never to produce a
// type outside this set.
const std::set<std::string_view> kContentTypes = {
    // by extension
    "text/css", "text/csv", "text/html", "image/vnd.microsoft.icon", "text/javascript",
    "application/json", "application/ld+json", "video/mp4", "application/rtf", "image/svg+xml",
    "text/plain", "application/octet-stream",
    // by signature
    "application/ogg", "application/pdf", "application/postscript", "application/x-gzip",
    "application/x-rar-compressed", "application/zip", "audio/aiff", "audio/midi", "audio/mpeg",
    "audio/wave", "font/collection", "font/otf", "font/ttf", "font/woff", "font/woff2", "image/bmp",
    "image/gif", "image/jpeg", "image/png", "image/webp", "image/x-icon", "text/xml", "video/avi",
    "video/webm"};

// Value of one hexadecimal digit in either case, or -1 so callers can test validity: 'B' gives 11,
// 'g' gives -1.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// The requested path, read again from the rules.
std::string expected_path(std::string_view url, std::string_view origin) {
    url = url.substr(0, std::min(url.find('?'), url.find('#')));
    // A URL that does not start with the origin gives an empty rest, which ends as "index.html".
    std::string_view rest =
        url.starts_with(origin) ? url.substr(origin.size()) : std::string_view();
    // One trailing slash goes, so "/docs/" becomes "/docs" and its candidates become "/docs.html"
    // and "/docs/index.html".
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    std::string decoded;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // Only '%' followed by two hex digits inside `rest` is decoded: "%41" gives 'A', while
        // "%4" at the end or "%zz" stay as written.
        if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 &&
            hex(rest[i + 2]) >= 0) {
            decoded.push_back(static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2])));
            i += 2;
        } else {
            decoded.push_back(rest[i]);
        }
    }
    decoded = utf8_lossy(decoded);
    // An empty path means the page document; otherwise one leading slash is dropped, so
    // "/assets/a.js" becomes "assets/a.js".
    if (decoded.empty()) return "index.html";
    return decoded.front() == '/' ? decoded.substr(1) : decoded;
}

/// The key form, read again: components between "/" and "\", without empty and "." ones.
std::string expected_key(std::string_view candidate) {
    std::string key;
    std::string component;
    // The loop runs one past the end so the last component is flushed; "a\\./b//c" gives "/a/b/c",
    // and ".." stays a component.
    for (std::size_t i = 0; i <= candidate.size(); ++i) {
        if (i == candidate.size() || candidate[i] == '/' || candidate[i] == '\\') {
            if (!component.empty() && component != ".") key += "/" + component;
            component.clear();
        } else {
            component.push_back(candidate[i]);
        }
    }
    return key.empty() ? "/" : key;
}

// The undamaged kFiles entry stored under `key`, or null.
const Plain* file_at(std::string_view key) {
    for (const Plain& file : kFiles) {
        if (file.path == key && !file.damaged) return &file;
    }
    return nullptr;
}

// Checks the path and every candidate's key against the rules read again, and that keying a key
// changes nothing. It then expects serve_asset to answer with the first candidate found, in the
// order path, path.html, path/index.html, index.html.
void check_request(const WebAssetTable& table, std::string_view url, std::string_view origin) {
    const std::string path = shell::asset_request_path(url, origin);
    check_equal(path, expected_path(url, origin), "requested path");

    const std::array<std::string, 4> candidates = {path, path + ".html", path + "/index.html",
                                                   "index.html"};
    const Plain* served = nullptr;
    for (const std::string& candidate : candidates) {
        const std::string key = shell::asset_key(candidate);
        check_equal(key, expected_key(candidate), "lookup key");
        check_equal(shell::asset_key(key), key, "a key is not its own key");
        // Only the first hit is kept, but the keys of all four candidates are still checked.
        if (served == nullptr) served = file_at(key);
    }
    // The last candidate keys to "/index.html", which kFiles holds undamaged, so this guards the
    // table itself.
    check(served != nullptr, "not even the page document was found");

    const auto response = shell::serve_asset(table, url, origin);
    check(response.has_value(), "a request failed although the page document is there");
    check(response->status == 200, "status other than 200");
    // Page documents are compared after utf8_lossy, other files byte for byte; "/docs/index.html"
    // makes the two differ.
    const std::string plain =
        served->path.ends_with(".html") ? utf8_lossy(served->bytes) : served->bytes;
    check(std::string(response->body.begin(), response->body.end()) == plain,
          "served another entry than " + std::string(served->path) + " for " + path);
    // The type is derived from the requested path together with the served file's uncompressed
    // bytes.
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(served->bytes.data()),
                                 served->bytes.size());
    check_equal(response->content_type, shell::asset_content_type(path, bytes), "content type");
    check(kContentTypes.contains(response->content_type), "unknown type " + response->content_type);
    // Exactly two headers in this order, with the allowed origin repeating the origin argument.
    check(response->headers.size() == 2 && response->headers[0].first == "Content-Type" &&
              response->headers[0].second == response->content_type &&
              response->headers[1].first == "Access-Control-Allow-Origin" &&
              response->headers[1].second == origin,
          "headers other than the content type and the local origin");
}

// A sniffed type must be known, an .svg path always gets image/svg+xml, and without a signature
// the extension decides. When a signature matches and the path is not .svg, only membership in the
// known types is checked.
void check_sniffing(std::string_view path, std::span<const std::uint8_t> bytes) {
    const auto sniffed = shell::sniff_mime_type(bytes);
    if (sniffed) check(kContentTypes.contains(*sniffed), "sniffed an unknown type");
    const std::string_view type = shell::asset_content_type(path, bytes);
    check(kContentTypes.contains(type), "an unknown content type");
    const std::string_view by_extension = shell::type_from_extension(path);
    if (path.ends_with(".svg")) {
        check(type == "image/svg+xml", "an .svg path is not image/svg+xml");
    } else if (!sniffed) {
        check(type == by_extension, "without a signature the extension must decide");
    }
}

}  // namespace
}  // namespace vellomark::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vellomark;
    using namespace vellomark::fuzz;
    // Static, so the table is compressed once per process rather than for each input.
    static const Table kTable;
    const std::string_view input = view_of(data, size);

    // The bytes as a URL of the local origin, as any other URL, and as the path of a request.
    check_request(kTable.table, input, shell::kLocalOrigin);
    check_request(kTable.table, std::string(shell::kLocalOrigin) + std::string(input),
                  shell::kLocalOrigin);
    check_request(kTable.table, std::string(shell::kLocalOrigin) + "/" + std::string(input),
                  shell::kLocalOrigin);

    // Up to the first NUL a path, after it the bytes to sniff.
    const std::size_t nul = std::min(input.find('\0'), input.size());
    // Without a NUL, `nul` equals size and the bytes to sniff are empty; "a.svg\0<svg" gives path
    // "a.svg" and bytes "<svg".
    check_sniffing(input.substr(0, nul), std::span(data, size).subspan(std::min(nul + 1, size)));
    return 0;
}
