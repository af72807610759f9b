/*
 * Checks read_ico_directory and window_icon_source on icon files that ico_file builds in memory.
 * Entries must come back in directory order, with each image's bytes viewed in place inside the
 * file. Broken files are refused with a message that names the fault. window_icon_source further
 * requires the first image to be a 256 by 256 PNG that decodes.
 */
#include "ico_directory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "png_builder.h"
#include "window_icon_source.h"

namespace vellomark::icons {
namespace {

using test::Bytes;
using ::testing::HasSubstr;

// Appends the low bytes of v, least significant first, because icon fields are little-endian.
void put_le(Bytes& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

struct Image {
    std::uint8_t side;  // 0 stands for 256
    Bytes bytes;
};

// Lays out an icon file: a six-byte header (reserved 0, type 1, count), one 16-byte directory
// entry per image, then the images back to back. The first image therefore starts at 6 + 16 ×
// count, which is 38 for two images.
Bytes ico_file(const std::vector<Image>& images) {
    Bytes out;
    put_le(out, 0, 2);
    put_le(out, 1, 2);
    put_le(out, static_cast<std::uint32_t>(images.size()), 2);
    auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (const Image& image : images) {
        // Width and height bytes, then colour count and a reserved byte.
        out.insert(out.end(), {image.side, image.side, 0, 0});
        put_le(out, 1, 2);
        put_le(out, 32, 2);
        put_le(out, static_cast<std::uint32_t>(image.bytes.size()), 4);
        put_le(out, offset, 4);
        offset += static_cast<std::uint32_t>(image.bytes.size());
    }
    for (const Image& image : images) out.insert(out.end(), image.bytes.begin(), image.bytes.end());
    return out;
}

Bytes png_of_side(std::uint32_t side) {
    return test::simple_png(side, side, test::noise_pixels(side, side, side), 4);
}

TEST(IcoDirectory, ReadsEntriesInOrder) {
    // The size of a 16 by 16 32-bit image: a 40-byte header, 1024 colour bytes and 64 mask bytes.
    const Bytes dib(40 + 16 * 16 * 4 + 16 * 4, 0);
    const Bytes file = ico_file({{0, png_of_side(256)}, {16, dib}});
    auto entries = read_ico_directory(file);
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].width, 256u);
    EXPECT_EQ((*entries)[0].height, 256u);
    EXPECT_TRUE((*entries)[0].is_png);
    EXPECT_EQ((*entries)[1].width, 16u);
    EXPECT_EQ((*entries)[1].bit_count, 32);
    EXPECT_EQ((*entries)[1].planes, 1);
    EXPECT_FALSE((*entries)[1].is_png);
    EXPECT_EQ((*entries)[1].bytes.size(), dib.size());
    // The entry's bytes are a view into the file, not a copy: the last image ends where the file
    // ends.
    EXPECT_EQ((*entries)[1].bytes.data(), file.data() + file.size() - dib.size());
}

struct Refusal {
    std::string name;
    Bytes file;
    std::string message;
};

std::vector<Refusal> refusals() {
    Bytes cursor = ico_file({{16, Bytes(10, 0)}});
    // Type 2 in the header marks a cursor, which the reader refuses.
    cursor[2] = 2;
    Bytes beyond = ico_file({{16, Bytes(10, 0)}});
    // Dropping one byte leaves the image's stated size pointing past the end of the file.
    beyond.resize(beyond.size() - 1);
    Bytes far_offset = ico_file({{16, Bytes(10, 0)}});
    Bytes directory_cut = ico_file({{16, Bytes(10, 0)}});
    // 15 bytes hold the header but not the 16-byte entry that follows it.
    directory_cut.resize(15);
    // Byte 21 is the top byte of the first entry's offset field: 6 header bytes, then 12 bytes
    // into the entry, plus 3.
    far_offset[6 + 12 + 3] = 0xFF;  // offset near 4 GiB
    return {
        {"empty", {}, "not an icon file: bad header"},
        {"cursor", cursor, "not an icon file: bad header"},
        {"no_images", Bytes{0, 0, 1, 0, 0, 0}, "icon file holds no images"},
        {"directory_cut", directory_cut, "icon file ends inside its directory"},
        {"image_past_end", beyond, "icon image 0 lies outside the file"},
        {"offset_past_end", far_offset, "icon image 0 lies outside the file"},
    };
}

class IcoRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(IcoRefusal, SaysWhy) {
    const Bytes exact(GetParam().file);
    auto entries = read_ico_directory(exact);
    ASSERT_FALSE(entries);
    EXPECT_THAT(entries.error(), HasSubstr(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(Cases, IcoRefusal, ::testing::ValuesIn(refusals()),
                         [](const ::testing::TestParamInfo<Refusal>& p) { return p.param.name; });

TEST(WindowIconSource, RefusesAnIconWhoseFirstImageCannotServe) {
    Bytes broken_png = png_of_side(256);
    // Byte 20 lies inside the IHDR data (after the 8-byte signature, 4-byte length and 4-byte
    // type), so flipping it breaks that chunk's CRC.
    broken_png[20] ^= 0xFF;
    const struct {
        Bytes file;
        std::string message;
    } cases[] = {
        {Bytes{1, 2, 3}, "not an icon file: bad header"},
        {ico_file({{16, Bytes(40 + 16 * 16 * 5, 0)}, {0, png_of_side(256)}}),
         "the first image of the icon file is not a PNG"},
        {ico_file({{32, png_of_side(32)}}),
         "the first image of the icon file is 32 x 32, not 256 x 256"},
        {ico_file({{0, broken_png}}),
         "the first image of the icon file: PNG: chunk IHDR has a bad CRC"},
    };
    for (const auto& c : cases) {
        auto source = window_icon_source(c.file);
        ASSERT_FALSE(source);
        EXPECT_EQ(source.error(), c.message);
    }
}

}  // namespace
}  // namespace vellomark::icons
