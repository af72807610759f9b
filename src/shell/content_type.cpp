/*
 * Picks a Content-Type for a served asset. SVG files go by extension; everything else is sniffed
 * from its bytes first, with the extension table as the fallback.
 */
#include "shell/content_type.h"

#include <array>
#include <utility>

#include "shell/mime_sniff.h"

namespace vellomark::shell {

std::string_view type_from_extension(std::string_view path) {
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos) {
        return "application/octet-stream";
    }
    // The extension is whatever follows the last dot and is matched case-sensitively, so "a.CSS",
    // or a dot found only in a folder name, matches no entry.
    const std::string_view extension = path.substr(dot + 1);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes = {{
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"mp4", "video/mp4"},
        {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
        {"bin", "application/octet-stream"},
    }};
    for (const auto& [known, type] : kTypes) {
        if (extension == known) {
            return type;
        }
    }
    // Any unknown extension is served as HTML, while a path with no dot at all is served as
    // binary.
    return "text/html";
}

std::string_view asset_content_type(std::string_view path, std::span<const std::uint8_t> bytes) {
    if (path.ends_with(".svg")) {
        return type_from_extension(path);
    }
    if (const auto sniffed = sniff_mime_type(bytes)) {
        return *sniffed;
    }
    return type_from_extension(path);
}

}  // namespace vellomark::shell
