#include "window_icon_source.h"

#include "ico_directory.h"
#include "png_decoder.h"

namespace vellomark::icons {

std::expected<std::string, std::string> window_icon_source(std::span<const std::uint8_t> ico_file) {
    auto entries = read_ico_directory(ico_file);
    if (!entries) return std::unexpected(entries.error());
    const IcoEntry& first = entries->front();
    if (!first.is_png) return std::unexpected("the first image of the icon file is not a PNG");
    auto image = decode_png(first.bytes);
    if (!image) return std::unexpected("the first image of the icon file: " + image.error());
    if (image->width != kWindowIconSide || image->height != kWindowIconSide) {
        return std::unexpected("the first image of the icon file is " +
                               std::to_string(image->width) + " x " +
                               std::to_string(image->height) + ", not 256 x 256");
    }

    std::string out;
    out.reserve(image->pixels.size() * 4 + 1024);
    out +=
        "// Generated at build time from icons/icon.ico; do not edit.\n"
        "#include \"window_icon.h\"\n\n"
        "namespace vellomark {\nnamespace {\n\n"
        "constexpr std::uint8_t kPixels[" +
        std::to_string(image->pixels.size()) + "] = {\n";
    std::size_t column = 0;
    for (const std::uint8_t byte : image->pixels) {
        out += std::to_string(byte);
        out += ',';
        if (++column == 32) {
            out += '\n';
            column = 0;
        }
    }
    out +=
        "};\n\n}  // namespace\n\n"
        "RgbaImageView window_icon() noexcept {\n"
        "    return {.width = " +
        std::to_string(image->width) + ", .height = " + std::to_string(image->height) +
        ", .pixels = kPixels};\n}\n\n}  // namespace vellomark\n";
    return out;
}

}  // namespace vellomark::icons
