/*
 * Builds ZIP archives in memory for benchmarks of a ZIP reader. single_entry_zip compresses the
 * content with the library matching the method number. pack then wraps the stream in a local
 * header, a central-directory header and an end record for one entry named A.ex5. Deflate64
 * instead comes whole from an external 7zz run in a temporary folder. many_end_records_zip writes
 * only directory headers and repeated end records, with no file data. Failures come back as an
 * unexpected string naming the step that failed.
 */
#include "zip_writer.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "sample_content.h"

namespace vellomark::bench {
namespace {

// Appends the low bytes of value, least significant first, as ZIP stores every number; le(out,
// 0x1234, 2) appends 0x34 then 0x12.
void le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string pack(std::uint16_t method, std::uint16_t flags, std::string_view content,
                 std::string_view stream) {
    const std::string name = "A.ex5";
    // The CRC-32 is of the uncompressed content, as the headers require, whatever the method.
    const auto crc = static_cast<std::uint32_t>(::crc32(
        0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
    std::string out;
    le(out, 0x04034B50, 4);
    // Version needed (63), flags, method, then the time and date fields.
    for (const unsigned v : {63U, unsigned{flags}, unsigned{method}, 0U, 0x21U}) le(out, v, 2);
    le(out, crc, 4);
    le(out, stream.size(), 4);
    le(out, content.size(), 4);
    le(out, name.size(), 2);
    le(out, 0, 2);
    out += name;
    out += stream;
    // The central directory starts here; this offset goes into the end record.
    const std::size_t directory = out.size();
    le(out, 0x02014B50, 4);
    for (const unsigned v : {63U, 63U, unsigned{flags}, unsigned{method}, 0U, 0x21U}) le(out, v, 2);
    le(out, crc, 4);
    le(out, stream.size(), 4);
    le(out, content.size(), 4);
    le(out, name.size(), 2);
    // Extra-field and comment lengths, disk number and internal attributes, then external
    // attributes and a local-header offset of zero, since the local header opens the archive.
    for (int i = 0; i < 4; ++i) le(out, 0, 2);
    le(out, 0, 4);
    le(out, 0, 4);
    out += name;
    const std::size_t directory_size = out.size() - directory;
    le(out, 0x06054B50, 4);
    // Disk numbers, then one entry on this disk and one entry in all.
    for (const unsigned v : {0U, 0U, 1U, 1U}) le(out, v, 2);
    le(out, directory_size, 4);
    le(out, directory, 4);
    le(out, 0, 2);
    return out;
}

std::expected<std::string, std::string> raw_deflate(std::string_view in) {
    z_stream z{};
    // Negative window bits give raw deflate without the zlib header and trailer, the form ZIP
    // method 8 stores.
    if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return std::unexpected(std::string("deflateInit2"));
    }
    // deflateBound sizes the buffer so that one Z_FINISH call can finish; any other final status
    // is reported as an error.
    std::string out(deflateBound(&z, in.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) return std::unexpected(std::string("deflate"));
    return out;
}

std::expected<std::string, std::string> bzip2(std::string_view in) {
    // Leaves room beyond the input size for incompressible chunks; if it is still too small, the
    // call fails and an error comes back.
    std::string out(in.size() + in.size() / 50 + 1024, '\0');
    auto size = static_cast<unsigned>(out.size());
    if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(in.data()),
                                 static_cast<unsigned>(in.size()), 9, 0, 0) != BZ_OK) {
        return std::unexpected(std::string("bzip2"));
    }
    out.resize(size);
    return out;
}

/// ZIP's LZMA: version 9.20, 5 bytes of properties, then raw LZMA1 with an end marker.
std::expected<std::string, std::string> lzma_alone(std::string_view in) {
    lzma_options_lzma options{};
    if (lzma_lzma_preset(&options, 6) != 0) return std::unexpected(std::string("preset"));
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::string out(in.size() + in.size() / 2 + 4096, '\0');
    std::size_t used = 0;
    if (lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const std::uint8_t*>(in.data()),
                               in.size(), reinterpret_cast<std::uint8_t*>(out.data()), &used,
                               out.size()) != LZMA_OK) {
        return std::unexpected(std::string("lzma"));
    }
    out.resize(used);
    std::string header = {9, 20, 5, 0};
    // The standard LZMA properties byte: with lc 3, lp 0 and pb 2 it is (2 * 5 + 0) * 9 + 3 = 93.
    header += static_cast<char>((options.pb * 5 + options.lp) * 9 + options.lc);
    le(header, options.dict_size, 4);
    return header + out;
}

std::expected<std::string, std::string> xz(std::string_view in) {
    // Method 95 holds a whole .xz stream, with its header and CRC64 check, not a raw one.
    std::string out(lzma_stream_buffer_bound(in.size()), '\0');
    std::size_t used = 0;
    if (lzma_easy_buffer_encode(
            6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(in.data()),
            in.size(), reinterpret_cast<std::uint8_t*>(out.data()), &used, out.size()) != LZMA_OK) {
        return std::unexpected(std::string("xz"));
    }
    out.resize(used);
    return out;
}

std::expected<std::string, std::string> zstd(std::string_view in) {
    std::string out(ZSTD_compressBound(in.size()), '\0');
    const std::size_t used = ZSTD_compress(out.data(), out.size(), in.data(), in.size(), 12);
    if (ZSTD_isError(used) != 0) return std::unexpected(std::string(ZSTD_getErrorName(used)));
    out.resize(used);
    return out;
}

std::expected<std::string, std::string> seven_zip_deflate64(std::string_view content) {
    const TempFolder folder;
    write_file(folder.path() / "A.ex5", content);
    const std::string command = "cd '" + folder.path().string() +
                                "' && 7zz a -tzip -mm=Deflate64 out.zip A.ex5 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return std::unexpected(std::string("7zz failed"));
    std::ifstream in(folder.path() / "out.zip", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

std::expected<std::string, std::string> single_entry_zip(std::uint16_t method,
                                                         std::string_view content) {
    std::expected<std::string, std::string> stream;
    std::uint16_t flags = 0;
    switch (method) {
        case 0:
            stream = std::string(content);
            break;
        case 8:
            stream = raw_deflate(content);
            break;
        case 9:
            // Returns 7-Zip's archive as it is, bypassing pack, so its header fields are the
            // tool's.
            return seven_zip_deflate64(content);
        case 12:
            stream = bzip2(content);
            break;
        case 14:
            stream = lzma_alone(content);
            flags = 0x0002;  // the stream ends with an end marker
            break;
        case 93:
            stream = zstd(content);
            break;
        case 95:
            stream = xz(content);
            break;
        default:
            return std::unexpected("no packer for method " + std::to_string(method));
    }
    // A compressor error passes through unchanged.
    if (!stream) return stream;
    return pack(method, flags, content, *stream);
}

std::string many_end_records_zip(std::size_t headers, std::size_t records) {
    std::string out;
    // Each header is all zeros apart from its signature and a distinct name, with no local header
    // or data before the directory.
    for (std::size_t i = 0; i < headers; ++i) {
        // Appended, not "f" + ...: g++ 12 sees a false overlap in the latter.
        std::string name = "f";
        name += std::to_string(i);
        name += ".ex5";
        le(out, 0x02014B50, 4);
        for (int f = 0; f < 10; ++f) le(out, 0, 2);  // versions, flags, method, time, date
        le(out, 0, 4 * 3);                           // CRC-32 and both sizes
        le(out, name.size(), 2);
        for (int f = 0; f < 4; ++f) le(out, 0, 2);  // extra, comment, disk, internal attributes
        le(out, 0, 4 * 2);                          // external attributes, local header offset
        out += name;
    }
    for (std::size_t i = 0; i < records; ++i) {
        le(out, 0x06054B50, 4);
        for (const unsigned v : {0U, 0U, 0xFFFFU, 0xFFFFU}) le(out, v, 2);
        // The signature and four counts make 12 bytes, so this is the offset where this record
        // begins; from the second record on, the claimed directory also spans the earlier records.
        le(out, out.size() - 12, 4);  // the directory runs from the file's start to here
        le(out, 0, 4);
        le(out, 0, 2);
    }
    return out;
}

}  // namespace vellomark::bench
