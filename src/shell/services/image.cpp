/*
 * Makes Image resources from raw RGBA bytes, from encoded image bytes through a GdkPixbuf loader,
 * or from a file's contents passed on to the decoder. Every path ends in check_size. Decode checks
 * the header size as the bytes arrive, and checks the final pixbuf size as well. It then copies
 * the pixels into an owned RGBA buffer while the loader, which owns the pixbuf, is still alive.
 */
#include "shell/services/image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/fs.h"
#include "shell/glib_ptr.h"

namespace vellomark::shell::services {
namespace {

std::expected<void, std::string> check_size(std::uint64_t width, std::uint64_t height) {
    // The product is taken in 64 bits, so 1024 x 1024 passes and 1025 x 1024 fails, with no
    // overflow for any 32-bit sizes.
    if (width * height <= kMaxImagePixels) return {};
    return std::unexpected("image too large: " + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels, more than 1024 x 1024");
}

// The size the loader found in the header, before it decodes any pixel.
void on_size_prepared(GdkPixbufLoader*, int width, int height, gpointer data) {
    *static_cast<std::pair<int, int>*>(data) = {width, height};
}

}  // namespace

std::expected<Image, std::string> Image::from_rgba(std::vector<std::uint8_t> rgba,
                                                   std::uint32_t width, std::uint32_t height) {
    // The count is taken in 64 bits: a 2 x 3 image needs 24 bytes. A zero width or height is
    // refused before the size limit is checked.
    const auto expected = std::uint64_t{width} * height * 4;
    if (width == 0 || height == 0 || rgba.size() != expected) {
        return std::unexpected("invalid RGBA image: " + std::to_string(width) + " x " +
                               std::to_string(height) + " needs " + std::to_string(expected) +
                               " bytes, got " + std::to_string(rgba.size()));
    }
    if (auto fits = check_size(width, height); !fits) return std::unexpected(fits.error());
    return Image(std::move(rgba), width, height);
}

std::expected<Image, std::string> Image::decode(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return std::unexpected(std::string("failed to decode image: no bytes"));
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    // The size stays 0 x 0 until the header is read, so the checks in the loop pass until then.
    std::pair<int, int> size{0, 0};
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(&on_size_prepared), &size);
    GError* raw = nullptr;
    // Fed in small pieces: the header comes first, and an image too large is refused there,
    // before its pixels are decoded.
    constexpr std::size_t kPiece = 4096;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const auto piece = bytes.subspan(at, std::min(kPiece, bytes.size() - at));
        if (gdk_pixbuf_loader_write(loader.get(), piece.data(), piece.size(), &raw) == FALSE) {
            const GErrorPtr error(raw);
            // The loader is closed before returning, and its close error is ignored.
            gdk_pixbuf_loader_close(loader.get(), nullptr);
            return std::unexpected("failed to decode image: " +
                                   error_text(error, "unknown format"));
        }
        // Negative sizes from the signal are clamped to zero before the 64-bit check.
        if (auto fits = check_size(static_cast<std::uint64_t>(std::max(size.first, 0)),
                                   static_cast<std::uint64_t>(std::max(size.second, 0)));
            !fits) {
            gdk_pixbuf_loader_close(loader.get(), nullptr);
            return std::unexpected(fits.error());
        }
    }
    if (gdk_pixbuf_loader_close(loader.get(), &raw) == FALSE) {
        const GErrorPtr error(raw);
        return std::unexpected("failed to decode image: " + error_text(error, "unknown format"));
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
    if (pixbuf == nullptr || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB) {
        return std::unexpected(std::string("failed to decode image: unsupported pixel format"));
    }
    const auto width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
    const auto height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
    // The size is checked again on the decoded pixbuf, because that size is what the copy below
    // uses.
    if (auto fits = check_size(width, height); !fits) return std::unexpected(fits.error());
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    const auto channels = static_cast<std::size_t>(gdk_pixbuf_get_n_channels(pixbuf));
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::vector<std::uint8_t> rgba;
    rgba.reserve(std::size_t{width} * height * 4);
    for (std::size_t y = 0; y < height; ++y) {
        // Rows are stepped by rowstride, which can exceed width * channels. In a 2 x 1 RGB image
        // with stride 8, pixel 1 starts at byte 3, and bytes 6 and 7 are skipped.
        const guint8* row = pixels + y * stride;
        for (std::size_t x = 0; x < width; ++x) {
            const guint8* p = row + x * channels;
            // Without alpha each pixel gets 255, so the buffer is always width * height * 4 bytes.
            rgba.insert(rgba.end(), {p[0], p[1], p[2], alpha ? p[3] : std::uint8_t{255}});
        }
    }
    return Image(std::move(rgba), width, height);
}

std::expected<Image, std::string> Image::from_path(std::string_view path) {
    auto content = platform::read_whole_file(path);
    if (!content) {
        return std::unexpected("failed to read image " + std::string(path) + ": " +
                               content.error());
    }
    // An empty file reaches decode and fails there with "no bytes".
    const auto* data = reinterpret_cast<const std::uint8_t*>(content->data());
    return decode({data, content->size()});
}

}  // namespace vellomark::shell::services
