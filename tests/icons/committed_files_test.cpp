// The committed icon files and the page logo, read from the source tree.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "ico_directory.h"
#include "png_decoder.h"
#include "source_file.h"

namespace vellomark::icons {
namespace {

using test::read_source_file;

// Reads a big-endian 32-bit value starting at at, the byte order PNG and ICNS use for lengths and
// sizes. The caller must make sure four bytes are there.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}

// Reads a little-endian 32-bit value, the byte order the icon's BITMAPINFOHEADER fields use.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) |
           (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// One PNG chunk: its four-letter type and a view of its data. The view points into the file's
// bytes and is valid only while they live.
struct Chunk {
    std::string type;
    std::span<const std::uint8_t> data;
};

/// A plain walk over the chunks, apart from the decoder, so a decoder fault cannot hide here.
std::vector<Chunk> chunks_of(std::span<const std::uint8_t> png) {
    std::vector<Chunk> out;
    // Chunks start after the eight-byte signature.
    std::size_t pos = 8;
    // Each chunk has a length, a type and a CRC, 12 bytes around its data, so fewer than 12 bytes
    // left cannot hold another chunk.
    while (pos + 12 <= png.size()) {
        const std::uint32_t length = be32(png, pos);
        // Written as a subtraction so that a length near 4 GiB cannot overflow the sum. A chunk
        // that runs past the end stops the walk, and the leftover bytes are then reported.
        if (length > png.size() - pos - 12) break;
        out.push_back({std::string(png.begin() + static_cast<long>(pos) + 4,
                                   png.begin() + static_cast<long>(pos) + 8),
                       png.subspan(pos + 8, length)});
        // The CRC is stepped over here, not checked.
        pos += length + 12;
    }
    // pos lands on the file size only when the chunks tile the file exactly; a break or trailing
    // bytes leave it short.
    EXPECT_EQ(pos, png.size()) << "bytes left after the last chunk";
    return out;
}

// A committed PNG and the width and height it must have.
struct PngFile {
    const char* path;
    std::uint32_t side;
};

class CommittedPng : public ::testing::TestWithParam<PngFile> {};

TEST_P(CommittedPng, IsSquareRgbaWithOneImageDataChunkAndPixelDensity) {
    const auto file = read_source_file(GetParam().path);
    ASSERT_GT(file.size(), 8u);
    const std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_TRUE(std::equal(signature.begin(), signature.end(), file.begin()));

    const auto chunks = chunks_of(file);
    // Room for at least IHDR, one IDAT and IEND.
    ASSERT_GE(chunks.size(), 3u);
    ASSERT_EQ(chunks.front().type, "IHDR");
    const auto ihdr = chunks.front().data;
    // IHDR holds width and height, then one byte each for bit depth, colour type, compression,
    // filter and interlace: 13 bytes in all.
    ASSERT_EQ(ihdr.size(), 13u);
    EXPECT_EQ(be32(ihdr, 0), GetParam().side);
    EXPECT_EQ(be32(ihdr, 4), GetParam().side);
    EXPECT_EQ(ihdr[8], 8) << "bit depth";
    EXPECT_EQ(ihdr[9], 6) << "colour type RGBA";
    EXPECT_EQ(ihdr[10], 0) << "compression";
    EXPECT_EQ(ihdr[11], 0) << "filter method";
    EXPECT_EQ(ihdr[12], 0) << "interlace";
    EXPECT_EQ(chunks.back().type, "IEND");

    int idat = 0;
    int phys = 0;
    for (const Chunk& c : chunks) {
        if (c.type == "IDAT") ++idat;
        if (c.type == "pHYs") {
            ++phys;
            ASSERT_EQ(c.data.size(), 9u);
            // 3780 pixels per metre on both axes, about 96 per inch.
            EXPECT_EQ(be32(c.data, 0), 3780u);
            EXPECT_EQ(be32(c.data, 4), 3780u);
            EXPECT_EQ(c.data[8], 1) << "unit: metre";
        }
    }
    // Exactly one image data chunk and one density chunk are allowed.
    EXPECT_EQ(idat, 1);
    EXPECT_EQ(phys, 1);

    auto image = decode_png(file);
    ASSERT_TRUE(image) << image.error();
    // Transparent corner, opaque centre: the sphere on a clear background.
    const std::size_t side = GetParam().side;
    // Byte 3 is the alpha of the top-left pixel. The centre alpha sits at ((side / 2) * side +
    // side / 2) * 4 + 3, which is 525315 for side 512.
    EXPECT_EQ(image->pixels[3], 0);
    EXPECT_EQ(image->pixels[((side / 2) * side + side / 2) * 4 + 3], 255);
}

// Each file runs as its own case; the @2x icon is 256 pixels on a side.
INSTANTIATE_TEST_SUITE_P(Files, CommittedPng,
                         ::testing::Values(PngFile{"web/src/assets/logo.png", 512},
                                           PngFile{"icons/icon.png", 512},
                                           PngFile{"icons/32x32.png", 32},
                                           PngFile{"icons/128x128.png", 128},
                                           PngFile{"icons/128x128@2x.png", 256}));

TEST(CommittedIco, HoldsSixImagesFirstThe256Png) {
    const auto file = read_source_file("icons/icon.ico");
    auto entries = read_ico_directory(file);
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 6u);
    // The images must come largest first, and only the first one, the 256, may be a PNG.
    const std::uint32_t sides[] = {256, 128, 64, 48, 32, 16};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        const IcoEntry& e = (*entries)[i];
        const std::uint32_t side = sides[i];
        EXPECT_EQ(e.width, side);
        EXPECT_EQ(e.height, side);
        EXPECT_EQ(e.planes, 1);
        EXPECT_EQ(e.bit_count, 32);
        EXPECT_EQ(e.is_png, i == 0);
        if (e.is_png) {
            auto image = decode_png(e.bytes);
            ASSERT_TRUE(image) << image.error();
            EXPECT_EQ(image->width, side);
            continue;
        }
        // BITMAPINFOHEADER, then BGRA rows and the AND mask, both bottom-up.
        ASSERT_GE(e.bytes.size(), 40u);
        // A header size of 40 marks a BITMAPINFOHEADER.
        EXPECT_EQ(le32(e.bytes, 0), 40u);
        EXPECT_EQ(le32(e.bytes, 4), side);
        EXPECT_EQ(le32(e.bytes, 8), 2 * side) << "colour and mask heights together";
        // Bits per pixel is a 16-bit field at offset 14; its low byte is enough to check for 32.
        EXPECT_EQ(e.bytes[14], 32) << "bits per pixel";
        EXPECT_EQ(le32(e.bytes, 16), 0u) << "uncompressed";
        // Each mask row holds one bit per pixel, padded to a multiple of four bytes. For side 48
        // that is (48 + 31) / 32 * 4 = 8 bytes.
        const std::size_t mask_stride = (side + 31) / 32 * 4;
        // The image must be exactly header, colour and mask with nothing after them. For side 16
        // that is 40 + 1024 + 64 = 1128 bytes.
        ASSERT_EQ(e.bytes.size(), 40 + side * side * 4 + mask_stride * side);
        // The mask marks exactly the fully transparent pixels, for programs that ignore alpha.
        const auto colour = e.bytes.subspan(40, side * side * 4);
        const auto mask = e.bytes.subspan(40 + side * side * 4);
        for (std::size_t y = 0; y < side; ++y) {
            for (std::size_t x = 0; x < side; ++x) {
                const bool clear = colour[(y * side + x) * 4 + 3] == 0;
                // Pixel x is bit 0x80 >> (x % 8) of byte x / 8 in its mask row. Colour and mask
                // are both bottom-up, so indexing both by the same y compares the same pixel.
                const bool masked = (mask[y * mask_stride + x / 8] & (0x80 >> (x % 8))) != 0;
                ASSERT_EQ(masked, clear) << "pixel " << x << "," << y;
            }
        }
    }
}

TEST(CommittedIcns, CarriesPngImagesOf128To512) {
    const auto file = read_source_file("icons/icon.icns");
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "icns");
    // The size field in the header must equal the length of the file.
    EXPECT_EQ(be32(file, 4), file.size());
    std::vector<std::pair<std::string, std::uint32_t>> found;
    std::size_t pos = 8;
    while (pos + 8 <= file.size()) {
        const std::uint32_t length = be32(file, pos + 4);  // after the four-letter type
        // A length below 8 could not cover the element's own header and would keep pos from moving
        // forward.
        ASSERT_GE(length, 8u);
        // The element must fit in what is left of the file.
        ASSERT_LE(length, file.size() - pos);
        const std::string type(file.begin() + static_cast<long>(pos),
                               file.begin() + static_cast<long>(pos) + 4);
        // Each element's data after its 8-byte header must decode as a PNG.
        auto image = decode_png(std::span(file).subspan(pos + 8, length - 8));
        ASSERT_TRUE(image) << type << ": " << image.error();
        found.emplace_back(type, image->width);
        pos += length;
    }
    EXPECT_EQ(pos, file.size());
    // The three sizes may appear in any order, and other elements may sit among them.
    for (const auto& wanted :
         {std::pair<std::string, std::uint32_t>{"ic07", 128}, {"ic08", 256}, {"ic09", 512}}) {
        EXPECT_NE(std::find(found.begin(), found.end(), wanted), found.end()) << wanted.first;
    }
}

}  // namespace
}  // namespace vellomark::icons
