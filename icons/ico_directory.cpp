/*
 * Parses the six-byte header and the 16-byte little-endian directory records of an .ico file into
 * one IcoEntry per record. No image is decoded. Each entry's bytes are a view into the caller's
 * buffer, so that buffer must outlive the entries. An image counts as PNG only when it starts with
 * the PNG magic bytes.
 */
#include "ico_directory.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace vellomark::icons {
namespace {

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::array<std::uint8_t, 4> kPngStart{0x89, 'P', 'N', 'G'};

std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) |
           (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 3]} << 24);
}

}  // namespace

std::expected<std::vector<IcoEntry>, std::string> read_ico_directory(
    std::span<const std::uint8_t> file) {
    // The header is a reserved word that must be 0, a type that must be 1 (icon), then the image
    // count.
    if (file.size() < kHeaderSize || le16(file, 0) != 0 || le16(file, 2) != 1) {
        return std::unexpected("not an icon file: bad header");
    }
    const std::size_t count = le16(file, 4);
    if (count == 0) return std::unexpected("icon file holds no images");
    // count is at most 65535, so count * 16 cannot overflow.
    if (file.size() < kHeaderSize + count * kEntrySize) {
        return std::unexpected("icon file ends inside its directory");
    }
    std::vector<IcoEntry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kHeaderSize + i * kEntrySize;
        const std::size_t size = le32(file, at + 8);
        const std::size_t offset = le32(file, at + 12);
        // No sum is formed here: offset + size could wrap, but size > file.size() - offset cannot.
        // For example, a 100-byte file with offset 90 and size 20 is refused.
        if (offset > file.size() || size > file.size() - offset) {
            return std::unexpected("icon image " + std::to_string(i) + " lies outside the file");
        }
        const auto bytes = file.subspan(offset, size);
        entries.push_back(IcoEntry{
            .width = file[at] == 0 ? 256u : file[at],
            .height = file[at + 1] == 0 ? 256u : file[at + 1],
            .planes = le16(file, at + 4),
            .bit_count = le16(file, at + 6),
            .bytes = bytes,
            .is_png = bytes.size() >= kPngStart.size() &&
                      std::equal(kPngStart.begin(), kPngStart.end(), bytes.begin()),
        });
    }
    return entries;
}

}  // namespace vellomark::icons
