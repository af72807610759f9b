/*
 * Decodes a PNG held in memory into RGBA rows. decode_png walks the chunks, checking each CRC and
 * the chunk order, and read_header validates IHDR. The IDAT payloads are then joined and inflated
 * by Inflater into a buffer sized exactly for the image's filtered rows. Finally unfilter undoes
 * each row's filter into the output pixels. Every step returns its first failure as text, and no
 * partial image is returned.
 */
#include "png_decoder.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <optional>

namespace vellomark::icons {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Far beyond any icon, and small enough that the inflated size fits in zlib's 32-bit counters.
constexpr std::uint32_t kMaxSide = 8192;
constexpr std::size_t kBytesPerPixel = 4;

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}

// zlib's crc32 takes a uInt length, so larger spans are fed in pieces of at most UINT_MAX bytes;
// the running value carries across pieces.
std::uint32_t crc_of(std::span<const std::uint8_t> bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (!bytes.empty()) {
        const std::size_t n = std::min<std::size_t>(bytes.size(), UINT_MAX);
        crc = crc32(crc, bytes.data(), static_cast<uInt>(n));
        bytes = bytes.subspan(n);
    }
    return static_cast<std::uint32_t>(crc);
}

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// IHDR holds width and height as big-endian 32-bit values, then one byte each for bit depth,
// colour type, compression, filter and interlace method. Only 8-bit RGBA with method 0 in the last
// three bytes passes.
std::expected<Header, std::string> read_header(std::span<const std::uint8_t> d) {
    if (d.size() != 13) return std::unexpected("PNG: IHDR is not 13 bytes long");
    const Header h{.width = be32(d, 0), .height = be32(d, 4)};
    if (h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide) {
        return std::unexpected("PNG: image size " + std::to_string(h.width) + " x " +
                               std::to_string(h.height) + " is out of range");
    }
    if (d[8] != 8) {
        return std::unexpected("PNG: bit depth " + std::to_string(d[8]) +
                               " is not supported (only 8)");
    }
    if (d[9] != 6) {
        return std::unexpected("PNG: colour type " + std::to_string(d[9]) +
                               " is not supported (only 6, RGBA)");
    }
    if (d[10] != 0 || d[11] != 0)
        return std::unexpected("PNG: unknown compression or filter method");
    if (d[12] != 0) return std::unexpected("PNG: interlaced images are not supported");
    return h;
}

/// Owns a zlib inflate state.
class Inflater {
  public:
    // A failed init is remembered rather than reported here; run then returns it as an error and
    // the destructor skips inflateEnd.
    Inflater() { ok_ = inflateInit(&stream_) == Z_OK; }
    ~Inflater() {
        if (ok_) inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    /// Inflates all of `in` into exactly `out.size()` bytes.
    std::expected<void, std::string> run(std::span<const std::uint8_t> in,
                                         std::span<std::uint8_t> out) {
        if (!ok_) return std::unexpected("PNG image data: cannot start the decompressor");
        // One spare byte tells an over-long stream from an exact one.
        std::array<std::uint8_t, 1> spare{};
        // out is at most 8192 rows of 32769 bytes, about 268 million, so the cast to uInt does not
        // truncate.
        stream_.next_out = out.data();
        stream_.avail_out = static_cast<uInt>(out.size());
        bool in_spare = false;
        for (;;) {
            // New input is handed to zlib only after it has used up the previous piece, again
            // capped at UINT_MAX bytes.
            if (stream_.avail_in == 0 && !in.empty()) {
                const std::size_t n = std::min<std::size_t>(in.size(), UINT_MAX);
                stream_.next_in = in.data();
                stream_.avail_in = static_cast<uInt>(n);
                in = in.subspan(n);
            }
            // When out is full, the next inflate writes into the single spare byte; filling that
            // too means the stream holds at least one byte too many.
            if (stream_.avail_out == 0) {
                if (in_spare) return std::unexpected("PNG image data is longer than the image");
                in_spare = true;
                stream_.next_out = spare.data();
                stream_.avail_out = 1;
            }
            const int rc = inflate(&stream_, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                // total_out counts the bytes written to out and to spare together, so a value
                // above out.size() means the stream produced an extra byte.
                if (stream_.total_out < out.size()) {
                    return std::unexpected("PNG image data ends early");
                }
                if (stream_.total_out > out.size()) {
                    return std::unexpected("PNG image data is longer than the image");
                }
                return {};
            }
            // No input is left and inflate cannot progress, so the stream stopped before its end
            // marker, for example when every IDAT chunk is empty.
            if (rc == Z_BUF_ERROR && stream_.avail_in == 0 && in.empty()) {
                return std::unexpected("PNG image data ends early");
            }
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                return std::unexpected(std::string("PNG image data: ") +
                                       (stream_.msg != nullptr ? stream_.msg : "corrupt"));
            }
        }
    }

  private:
    z_stream stream_{};
    bool ok_ = false;
};

// Picks whichever of left (a), above (b) or upper-left (c) is nearest to a + b - c, with ties
// going to a, then b. For a=10, b=20, c=15: p=15 and the distances are 5, 5 and 0, so c is chosen.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

std::expected<void, std::string> unfilter(std::span<const std::uint8_t> raw, const Header& h,
                                          std::span<std::uint8_t> out) {
    // Each raw row is one filter-type byte followed by stride bytes. Rows are rebuilt in order in
    // out, so the row above is already final when the next row reads it. Row 0 sees an all-zero
    // row above.
    const std::size_t stride = std::size_t{h.width} * kBytesPerPixel;
    const std::vector<std::uint8_t> zero_row(stride, 0);
    for (std::size_t y = 0; y < h.height; ++y) {
        const std::uint8_t filter = raw[y * (stride + 1)];
        const auto src = raw.subspan(y * (stride + 1) + 1, stride);
        const auto row = out.subspan(y * stride, stride);
        const std::span<const std::uint8_t> up = y == 0 ? std::span<const std::uint8_t>(zero_row)
                                                        : out.subspan((y - 1) * stride, stride);
        for (std::size_t x = 0; x < stride; ++x) {
            // a and c are the same channel of the pixel to the left, 4 bytes back; the first pixel
            // of a row uses 0 for both.
            const int a = x >= kBytesPerPixel ? row[x - kBytesPerPixel] : 0;
            const int b = up[x];
            const int c = x >= kBytesPerPixel ? up[x - kBytesPerPixel] : 0;
            int predictor = 0;
            switch (filter) {
                case 0:
                    predictor = 0;
                    break;
                case 1:
                    predictor = a;
                    break;
                case 2:
                    predictor = b;
                    break;
                case 3:
                    // Integer division floors the sum, as the Average filter requires.
                    predictor = (a + b) / 2;
                    break;
                case 4:
                    predictor = paeth(a, b, c);
                    break;
                default:
                    return std::unexpected("PNG row " + std::to_string(y) +
                                           ": unknown filter type " + std::to_string(filter));
            }
            // Reconstruction is modulo 256: src 200 with predictor 100 gives 300 & 0xFF = 44.
            row[x] = static_cast<std::uint8_t>((src[x] + predictor) & 0xFF);
        }
    }
    return {};
}

}  // namespace

std::expected<DecodedImage, std::string> decode_png(std::span<const std::uint8_t> file) {
    if (file.size() < kSignature.size() ||
        !std::equal(kSignature.begin(), kSignature.end(), file.begin())) {
        return std::unexpected("not a PNG file: bad signature");
    }
    std::optional<Header> header;
    std::vector<std::uint8_t> compressed;
    bool idat_seen = false;
    bool idat_done = false;
    bool ended = false;
    std::size_t pos = kSignature.size();
    while (!ended) {
        // Every chunk needs at least 12 bytes for its length, type and CRC. pos never passes
        // file.size(), so this subtraction cannot wrap.
        if (file.size() - pos < 12) return std::unexpected("PNG: file ends before IEND");
        const std::uint32_t length = be32(file, pos);
        const auto type_bytes = file.subspan(pos + 4, 4);
        const std::string type(type_bytes.begin(), type_bytes.end());
        // The length is compared with what remains rather than added to pos, so a length near 2^32
        // cannot wrap. Once this passes, the data and its CRC lie inside the file.
        if (length > file.size() - pos - 12) {
            return std::unexpected("PNG: chunk " + type + " at byte " + std::to_string(pos) +
                                   " runs past the end of the file");
        }
        const auto data = file.subspan(pos + 8, length);
        // The CRC covers the type and the data, not the length field.
        if (crc_of(file.subspan(pos + 4, std::size_t{length} + 4)) !=
            be32(file, pos + 8 + length)) {
            return std::unexpected("PNG: chunk " + type + " has a bad CRC");
        }
        pos += std::size_t{length} + 12;

        // The first chunk must be IHDR, so header is always set by the time the loop ends and is
        // dereferenced below without a check.
        if (!header && type != "IHDR") return std::unexpected("PNG: first chunk is not IHDR");
        if (type == "IHDR") {
            if (header) return std::unexpected("PNG: second IHDR chunk");
            auto h = read_header(data);
            if (!h) return std::unexpected(h.error());
            header = *h;
        } else if (type == "IDAT") {
            // idat_done is set by the first non-IDAT chunk after an IDAT, so the sequence IDAT,
            // tEXt, IDAT is refused.
            if (idat_done) return std::unexpected("PNG: IDAT chunks are not consecutive");
            idat_seen = true;
            compressed.insert(compressed.end(), data.begin(), data.end());
        } else if (type == "IEND") {
            ended = true;
        } else if ((type_bytes[0] & 0x20) == 0 && type != "PLTE") {
            // A suggested palette (PLTE) may come with RGBA and is ignored; any other critical
            // chunk changes how the image reads.
            return std::unexpected("PNG: unknown critical chunk " + type);
        }
        if (idat_seen && type != "IDAT") idat_done = true;
    }
    if (!idat_seen) return std::unexpected("PNG: no IDAT chunk");

    const std::size_t stride = std::size_t{header->width} * kBytesPerPixel;
    // raw holds height rows of one filter byte plus stride bytes. For 256 x 256 that is 256 * 1025
    // = 262400 bytes, and Inflater must produce exactly that many.
    std::vector<std::uint8_t> raw(header->height * (stride + 1));
    Inflater inflater;
    if (auto r = inflater.run(compressed, raw); !r) return std::unexpected(r.error());

    // pixels drops the filter bytes: height * width * 4, which is 262144 bytes for 256 x 256.
    DecodedImage image{.width = header->width,
                       .height = header->height,
                       .pixels = std::vector<std::uint8_t>(header->height * stride)};
    if (auto r = unfilter(raw, *header, image.pixels); !r) return std::unexpected(r.error());
    return image;
}

}  // namespace vellomark::icons
