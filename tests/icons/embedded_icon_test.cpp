/*
 * Checks window_icon against the committed icon file. Its pixels must equal, byte for byte, the
 * decoded first image of icons/icon.ico, a 256 by 256 RGBA image. A coarse look at alpha and
 * brightness then confirms that its rows run from the top down.
 */
#include "window_icon.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ico_directory.h"
#include "png_decoder.h"
#include "source_file.h"

namespace vellomark {
namespace {

TEST(WindowIcon, IsTheFirstImageOfTheIconFilePixelForPixel) {
    const RgbaImageView icon = window_icon();
    EXPECT_EQ(icon.width, 256u);
    EXPECT_EQ(icon.height, 256u);
    // 262144 bytes is 256 × 256 pixels of four bytes each.
    ASSERT_EQ(icon.pixels.size(), 262144u);

    const auto ico = icons::test::read_source_file("icons/icon.ico");
    auto entries = icons::read_ico_directory(ico);
    ASSERT_TRUE(entries) << entries.error();
    auto first = icons::decode_png(entries->front().bytes);
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(std::ranges::equal(icon.pixels, first->pixels));
}

TEST(WindowIcon, RowsRunTopToBottomWithStraightAlpha) {
    const RgbaImageView icon = window_icon();
    ASSERT_EQ(icon.pixels.size(), 262144u);
    auto alpha = [&](std::size_t x, std::size_t y) { return icon.pixels[(y * 256 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(255, 255), 0);
    EXPECT_EQ(alpha(128, 128), 255);
    // The sphere's highlight sits upper left: the top half is brighter than the bottom half.
    std::uint64_t top = 0;
    std::uint64_t bottom = 0;
    for (std::size_t y = 0; y < 256; ++y) {
        for (std::size_t x = 0; x < 256; ++x) {
            const auto* p = &icon.pixels[(y * 256 + x) * 4];
            (y < 128 ? top : bottom) += std::uint64_t{p[0]} + p[1] + p[2];
        }
    }
    // If the rows ran bottom-up, as in the icon's bitmap images, the bottom half would come out
    // brighter and this would fail.
    EXPECT_GT(top, bottom);
}

}  // namespace
}  // namespace vellomark
