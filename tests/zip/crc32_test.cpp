// CRC-32 against zlib's own, over every length and alignment the folding path cares about.
#include "zip/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace vellomark::zip {
namespace {

// zlib's own CRC-32 starting from 0 serves as the reference value.
std::uint32_t zlib_crc(std::span<const std::byte> data) {
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// 0xCBF43926 is the standard CRC-32 check value for "123456789".
TEST(Crc32, CheckValue) {
    const std::string text = "123456789";
    EXPECT_EQ(crc32_update(0, std::as_bytes(std::span(text.data(), text.size()))), 0xCBF43926U);
}

// Every length up to 300 minus the offset, at each of 16 start offsets, so each alignment meets
// each short tail; then three longer lengths near 1 KiB.
TEST(Crc32, MatchesZlibAtEveryLengthAndAlignment) {
    std::mt19937 random(7);
    std::vector<std::byte> bytes(1100);
    for (auto& b : bytes) b = static_cast<std::byte>(random());
    const std::span<const std::byte> all(bytes);
    for (std::size_t offset = 0; offset < 16; ++offset) {
        for (std::size_t size = 0; size + offset <= 300; ++size) {
            const auto data = all.subspan(offset, size);
            ASSERT_EQ(crc32_update(0, data), zlib_crc(data)) << offset << "+" << size;
        }
    }
    for (const std::size_t size : {1024U, 1040U, 1087U}) {
        EXPECT_EQ(crc32_update(0, all.first(size)), zlib_crc(all.first(size))) << size;
    }
}

TEST(Crc32, PiecesContinueTheSameValue) {
    std::mt19937 random(8);
    std::vector<std::byte> bytes(100'000);
    for (auto& b : bytes) b = static_cast<std::byte>(random());
    const std::span<const std::byte> all(bytes);
    std::uint32_t crc = 0;
    for (std::size_t at = 0; at < all.size();) {
        // A piece can be empty (random() % 9000 == 0), which must leave crc unchanged; min keeps
        // the last piece inside the buffer.
        const std::size_t n = std::min<std::size_t>(random() % 9000, all.size() - at);
        // Each result is passed back as the start value, so the chained value must equal one pass
        // over all 100,000 bytes.
        crc = crc32_update(crc, all.subspan(at, n));
        at += n;
    }
    EXPECT_EQ(crc, zlib_crc(all));
}

}  // namespace
}  // namespace vellomark::zip
