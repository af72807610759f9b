/*
 * Checks decode_png against files built with the test PNG builder. One group decodes noise
 * pictures filtered with each filter type and with mixed types, split IDAT data and extra chunks,
 * and compares the pixels with those that went in. Another takes the malformed files that
 * refusals() builds, each with a test name and the text its error must contain, and runs each as
 * its own parameterised case.
 */
#include "png_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "png_builder.h"

namespace vellomark::icons {
namespace {

using test::Bytes;
using test::ihdr_data;
using test::png_chunk;
using test::png_file;
using ::testing::HasSubstr;

// With 13 pixels a row is 52 bytes, 53 once filtered, so all 11 rows make 583 bytes before
// compression.
constexpr std::uint32_t kWidth = 13;
constexpr std::uint32_t kHeight = 11;

// Rows take the listed filters in turn, row y using the one at y modulo their count.
Bytes idat_of(const Bytes& pixels, std::initializer_list<std::uint8_t> filters) {
    const Bytes f(filters);
    return test::zlib_compress(test::filtered_rows(kWidth, pixels, f));
}

class EveryFilter : public ::testing::TestWithParam<std::uint8_t> {};

// Seeds 1 to 5 give each filter type its own noise.
TEST_P(EveryFilter, DecodesNoiseFilteredWithIt) {
    // 256 levels cover every byte value; 5 levels keep values in 0 to 4, so neighbours are often
    // equal.
    for (const std::uint32_t levels : {256u, 5u}) {
        SCOPED_TRACE(levels);
        const Bytes pixels = test::noise_pixels(kWidth, kHeight, GetParam() + 1u, levels);
        const Bytes file = test::simple_png(kWidth, kHeight, pixels, GetParam());
        auto image = decode_png(file);
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(image->width, kWidth);
        EXPECT_EQ(image->height, kHeight);
        // The decoder must return unfiltered RGBA bytes exactly as they were built, 4 bytes per
        // pixel.
        EXPECT_EQ(image->pixels, pixels);
    }
}

// The name generator turns the parameters into test names type_0 to type_4.
INSTANTIATE_TEST_SUITE_P(Filters, EveryFilter, ::testing::Values(0, 1, 2, 3, 4),
                         [](const ::testing::TestParamInfo<std::uint8_t>& p) {
                             return "type_" + std::to_string(p.param);
                         });

TEST(PngDecoder, MixedFiltersSplitDataAndAncillaryChunks) {
    const Bytes pixels = test::noise_pixels(kWidth, kHeight, 99);
    // Eleven rows take filters 4, 3, 2, 1, 0, 4, 3, 2, 1, 0, 4, so each row's neighbours above
    // were filtered with another type.
    const Bytes idat = idat_of(pixels, {4, 3, 2, 1, 0});
    const std::span<const std::uint8_t> all(idat);
    // The third IDAT takes everything from 2*third on, so it also keeps the remainder of the
    // division: 100 bytes split into 33, 33 and 34.
    const std::size_t third = idat.size() / 3;
    // The keyword, a NUL separator and then the text, as tEXt data is laid out.
    const Bytes text{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'};
    const Bytes phys{0, 0, 0x0E, 0xC4, 0, 0, 0x0E, 0xC4, 1};
    const Bytes palette{1, 2, 3};
    // pHYs and PLTE come before the IDATs and tEXt after them. PLTE's uppercase first letter marks
    // it critical, so decoding must still succeed rather than reject it as unknown.
    const Bytes file = png_file(
        {png_chunk("IHDR", ihdr_data(kWidth, kHeight)), png_chunk("pHYs", phys),
         png_chunk("PLTE", palette), png_chunk("IDAT", all.first(third)),
         png_chunk("IDAT", all.subspan(third, third)), png_chunk("IDAT", all.subspan(2 * third)),
         png_chunk("tEXt", text), png_chunk("IEND", {})});
    auto image = decode_png(file);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->pixels, pixels);
}

// name becomes the test name, file holds the bytes to decode and message is text the error must
// contain.
struct Refusal {
    std::string name;
    Bytes file;
    std::string message;
};

// Every case starts from one seed-7 image, and good is its complete valid file.
std::vector<Refusal> refusals() {
    const Bytes pixels = test::noise_pixels(kWidth, kHeight, 7);
    const Bytes good = test::simple_png(kWidth, kHeight, pixels);
    const Bytes ihdr = png_chunk("IHDR", ihdr_data(kWidth, kHeight));
    const Bytes idat = png_chunk("IDAT", idat_of(pixels, {0}));
    const Bytes iend = png_chunk("IEND", {});
    const Bytes raw = test::filtered_rows(kWidth, pixels, Bytes{0});

    Bytes bad_crc = good;
    // Index 16 lies past the 8 signature bytes and the 4 length and 4 type bytes, so it is the
    // first width byte; the stored CRC no longer matches.
    bad_crc[8 + 8] ^= 1;  // a width byte inside IHDR
    Bytes bad_filter_raw = raw;
    // Byte 0 of the raw data is the filter byte of row 0.
    bad_filter_raw[0] = 5;
    Bytes long_raw = raw;
    long_raw.push_back(0);
    // long_raw has one byte more than 11 rows need and short_raw one byte fewer.
    const Bytes short_raw(raw.begin(), raw.end() - 1);
    const Bytes compressed = test::zlib_compress(raw);
    // Only the first half of the compressed stream is kept.
    const Bytes cut_stream(compressed.begin(),
                           compressed.begin() + static_cast<long>(compressed.size() / 2));
    // Only the prefix of this case's message is pinned, so any text after "PNG image data: "
    // passes.
    const Bytes garbage{0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF};

    // Messages are matched as substrings, so cases without the "PNG:" prefix pin only the part
    // shown. Dropping 20 bytes removes the 12-byte IEND and the last 8 bytes of the IDAT chunk, so
    // the cut falls inside IDAT.
    return {
        {"empty", {}, "not a PNG file: bad signature"},
        {"not_png", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}, "not a PNG file: bad signature"},
        {"cut_inside_a_chunk", Bytes(good.begin(), good.end() - 20),
         "runs past the end of the file"},
        {"no_iend", png_file({ihdr, idat}), "PNG: file ends before IEND"},
        {"bad_crc", bad_crc, "PNG: chunk IHDR has a bad CRC"},
        {"ihdr_not_first", png_file({idat, ihdr, iend}), "PNG: first chunk is not IHDR"},
        {"two_ihdr", png_file({ihdr, ihdr, idat, iend}), "PNG: second IHDR chunk"},
        {"short_ihdr", png_file({png_chunk("IHDR", Bytes(12, 0)), idat, iend}),
         "IHDR is not 13 bytes"},
        {"rgb", png_file({png_chunk("IHDR", ihdr_data(kWidth, kHeight, 8, 2)), idat, iend}),
         "PNG: colour type 2 is not supported (only 6, RGBA)"},
        {"sixteen_bit", png_file({png_chunk("IHDR", ihdr_data(kWidth, kHeight, 16)), idat, iend}),
         "PNG: bit depth 16 is not supported (only 8)"},
        {"interlaced",
         png_file({png_chunk("IHDR", ihdr_data(kWidth, kHeight, 8, 6, 1)), idat, iend}),
         "PNG: interlaced images are not supported"},
        {"zero_width", png_file({png_chunk("IHDR", ihdr_data(0, kHeight)), idat, iend}),
         "PNG: image size 0 x 11 is out of range"},
        {"huge", png_file({png_chunk("IHDR", ihdr_data(100000, 100000)), idat, iend}),
         "PNG: image size 100000 x 100000 is out of range"},
        {"no_idat", png_file({ihdr, iend}), "PNG: no IDAT chunk"},
        {"idat_interrupted",
         png_file({ihdr, idat, png_chunk("tEXt", Bytes{'a', 0, 'b'}), idat, iend}),
         "PNG: IDAT chunks are not consecutive"},
        {"unknown_critical", png_file({ihdr, png_chunk("ABCD", Bytes{1}), idat, iend}),
         "PNG: unknown critical chunk ABCD"},
        {"data_short", png_file({ihdr, png_chunk("IDAT", test::zlib_compress(short_raw)), iend}),
         "PNG image data ends early"},
        {"data_long", png_file({ihdr, png_chunk("IDAT", test::zlib_compress(long_raw)), iend}),
         "PNG image data is longer than the image"},
        {"stream_cut", png_file({ihdr, png_chunk("IDAT", cut_stream), iend}),
         "PNG image data ends early"},
        {"stream_corrupt", png_file({ihdr, png_chunk("IDAT", garbage), iend}), "PNG image data: "},
        {"unknown_filter",
         png_file({ihdr, png_chunk("IDAT", test::zlib_compress(bad_filter_raw)), iend}),
         "PNG row 0: unknown filter type 5"},
    };
}

class PngRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(PngRefusal, SaysWhy) {
    // A copy of exactly the file's size, so any read past its end shows under the sanitizers.
    const Bytes exact(GetParam().file);
    auto image = decode_png(exact);
    ASSERT_FALSE(image);
    // HasSubstr lets the error carry more text around the expected message.
    EXPECT_THAT(image.error(), HasSubstr(GetParam().message));
}

// refusals() runs once when the tests are registered, and each name becomes a test name, so names
// must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PngRefusal, ::testing::ValuesIn(refusals()),
                         [](const ::testing::TestParamInfo<Refusal>& p) { return p.param.name; });

}  // namespace
}  // namespace vellomark::icons
