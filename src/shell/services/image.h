/// @brief Images that pages hold as resources: RGBA pixels made from raw data, encoded bytes or a
/// file.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/services/resource_table.h"

namespace vellomark::shell::services {

/// The most pixels an image may have: more than any icon or menu image needs, and few enough that
/// making or reading one never holds the window up for long.
inline constexpr std::uint64_t kMaxImagePixels = 1024 * 1024;

/// width * height * 4 bytes, red, green, blue, alpha (not premultiplied), rows from top to bottom.
/// At most `kMaxImagePixels`: a larger one is refused with "image too large: {w} x {h} pixels, more
/// than 1024 x 1024", before it is decoded.
class Image final : public Resource {
  public:
    /// Refuses a pixel count that does not match the size.
    [[nodiscard]] static std::expected<Image, std::string> from_rgba(std::vector<std::uint8_t> rgba,
                                                                     std::uint32_t width,
                                                                     std::uint32_t height);
    /// PNG, ICO and the other formats GdkPixbuf reads. Of an icon file, GdkPixbuf's ICO reader
    /// takes its largest image that is not stored as PNG.
    [[nodiscard]] static std::expected<Image, std::string> decode(
        std::span<const std::uint8_t> bytes);
    /// The file, read as a regular file only, then decoded.
    [[nodiscard]] static std::expected<Image, std::string> from_path(std::string_view path);

    [[nodiscard]] const char* kind() const override { return "image"; }
    [[nodiscard]] std::uint32_t width() const { return width_; }
    [[nodiscard]] std::uint32_t height() const { return height_; }
    [[nodiscard]] const std::vector<std::uint8_t>& rgba() const { return rgba_; }

  private:
    Image(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height)
        : rgba_(std::move(rgba)), width_(width), height_(height) {}

    std::vector<std::uint8_t> rgba_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

}  // namespace vellomark::shell::services
