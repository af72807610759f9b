/*
 * Assembles PNG byte streams piece by piece for decoder tests. ihdr_data and filtered_rows produce
 * chunk payloads, zlib_compress packs the filtered rows, png_chunk wraps any payload in length and
 * CRC, and png_file puts the signature before the chunks in the order given. png_file checks
 * nothing, so tests can reorder, repeat or omit chunks, while simple_png chains every step into
 * one valid RGBA file built from noise_pixels or any other pixels.
 */
#include "png_builder.h"

#include <zlib.h>

#include <cstdlib>
#include <stdexcept>

namespace vellomark::icons::test {
namespace {

// Writes the most significant byte first: 0x0000010A becomes 00 00 01 0A.
void put_be32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Returns whichever of a, b and c lies nearest p = a+b-c, with a winning ties first and then b:
// a=3, b=9, c=5 give p=7 and distances 4, 2, 2, so b wins over c.
int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

}  // namespace

Bytes png_chunk(std::string_view type, std::span<const std::uint8_t> data) {
    Bytes out;
    out.reserve(12 + data.size());
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // The CRC skips the 4-byte length, hence the offset of 4; an empty IEND makes 12 bytes with
    // the CRC taken over its type alone.
    const auto crc = crc32(0L, out.data() + 4, static_cast<uInt>(data.size() + 4));
    put_be32(out, static_cast<std::uint32_t>(crc));
    return out;
}

Bytes ihdr_data(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour,
                std::uint8_t interlace) {
    Bytes out;
    put_be32(out, width);
    put_be32(out, height);
    // The two zeros fill the compression and filter method bytes, which with the 8 size bytes make
    // 13.
    out.insert(out.end(), {depth, colour, 0, 0, interlace});
    return out;
}

Bytes filtered_rows(std::uint32_t width, std::span<const std::uint8_t> pixels,
                    std::span<const std::uint8_t> filters) {
    const std::size_t stride = std::size_t{width} * 4;
    Bytes out;
    // Rows are stride bytes long, so width 13 gives 52-byte rows and 53 output bytes per row with
    // the filter byte in front; the loop ends at the first row start at or past the end of pixels.
    for (std::size_t y = 0; y * stride < pixels.size(); ++y) {
        const std::uint8_t f = filters[y % filters.size()];
        out.push_back(f);
        for (std::size_t x = 0; x < stride; ++x) {
            const int cur = pixels[y * stride + x];
            // a is the same channel one pixel to the left, b the byte above and c the one
            // above-left; any of them outside the image is 0.
            const int a = x >= 4 ? pixels[y * stride + x - 4] : 0;
            const int b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
            const int c = x >= 4 && y > 0 ? pixels[(y - 1) * stride + x - 4] : 0;
            // Filter 3 averages with integer division, (7+4)/2 = 5, and any type other than 1 to 4
            // subtracts nothing.
            const int predictor = f == 1   ? a
                                  : f == 2 ? b
                                  : f == 3 ? (a + b) / 2
                                  : f == 4 ? paeth(a, b, c)
                                           : 0;
            // The difference wraps modulo 256: cur 3 with predictor 10 is stored as 249.
            out.push_back(static_cast<std::uint8_t>((cur - predictor) & 0xFF));
        }
    }
    return out;
}

Bytes zlib_compress(std::span<const std::uint8_t> raw) {
    // compressBound gives the largest size compress can need, and compress then lowers size to
    // what it wrote, which the resize keeps.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) {
        throw std::runtime_error("compress failed");
    }
    out.resize(size);
    return out;
}

Bytes png_file(std::initializer_list<Bytes> chunks) {
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

Bytes simple_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels,
                 std::uint8_t filter) {
    // One filter in the array makes filtered_rows use it for every row.
    const std::uint8_t filters[] = {filter};
    return png_file({png_chunk("IHDR", ihdr_data(width, height)),
                     png_chunk("IDAT", zlib_compress(filtered_rows(width, pixels, filters))),
                     png_chunk("IEND", {})});
}

Bytes noise_pixels(std::uint32_t width, std::uint32_t height, std::uint32_t seed,
                   std::uint32_t levels) {
    Bytes out(std::size_t{width} * height * 4);
    std::uint32_t state = seed;
    for (auto& byte : out) {
        // Each byte steps the state once, so one seed always yields the same pixels; the top 8
        // bits modulo levels fall in 0 to levels-1, 0 to 4 for 5 levels.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>((state >> 24) % levels);
    }
    return out;
}

}  // namespace vellomark::icons::test
