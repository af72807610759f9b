// The archive lends one library state to entry after entry: whatever the entry before left in it
// (a stream read to its end, dropped half-way, or stopped by damaged data; another method; a
// larger or smaller dictionary), the next entry reads back its own content.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "test_support.h"

namespace vellomark::zip::test {
namespace {

struct Packer {
    const char* method_name;
    const char* command;  ///< packs files big and small into ../out.zip; empty: zstd by hand
};

const Packer kPackers[] = {
    {"deflate", "zip -q ../out.zip big small"},
    {"deflate64", "7zz a -tzip -mm=Deflate64 ../out.zip big small"},
    {"bzip2", "zip -q -Z bzip2 ../out.zip big small"},
    {"lzma", "7zz a -tzip -mm=LZMA ../out.zip big small"},
    {"xz", "7zz a -tzip -mm=XZ ../out.zip big small"},
    {"zstd", ""},
};

// Each method's entries packed by its tool, taken out of that tool's archive as they stand.
std::vector<HandEntry> packed_entries(const TempDir& dir, const Packer& packer,
                                      const std::array<std::string, 2>& contents) {
    const std::array<const char*, 2> names = {"big", "small"};
    std::vector<HandEntry> entries;
    if (std::string_view(packer.command).empty()) {
        for (std::size_t i = 0; i < 2; ++i) {
            run(dir / "in",
                std::string("zstd -q -12 -c ") + names[i] + " > ../" + names[i] + ".zst");
            entries.push_back({.name = std::string("zstd-") + names[i],
                               .data = read_file(dir / (std::string(names[i]) + ".zst")),
                               .method = 93,
                               .crc = crc_of(contents[i]),
                               .size = contents[i].size()});
        }
        return entries;
    }
    std::filesystem::remove(dir / "out.zip");
    run(dir / "in", packer.command);
    const std::string bytes = read_file(dir / "out.zip");
    auto archive = open_bytes(bytes);
    EXPECT_TRUE(archive) << archive.error();
    if (!archive) return entries;
    for (std::size_t i = 0; i < archive->size(); ++i) {
        const EntryInfo& info = archive->info(i);
        const std::size_t local = info.local_header_position;
        const auto le16_at = [&](std::size_t at) {
            return std::size_t{static_cast<unsigned char>(bytes[at])} +
                   (std::size_t{static_cast<unsigned char>(bytes[at + 1])} << 8U);
        };
        // Past the local header, its name and its extra field.
        const std::size_t data = local + 30 + le16_at(local + 26) + le16_at(local + 28);
        entries.push_back({.name = std::string(packer.method_name) + "-" + info.name,
                           .data = bytes.substr(data, info.compressed_size),
                           .method = info.method,
                           .flags = static_cast<std::uint16_t>(info.flags & 0x0002),
                           .crc = info.crc32,
                           .size = info.uncompressed_size});
    }
    return entries;
}

// How the entry before leaves the state.
enum class Before { whole, dropped_half_way, damaged };

TEST(KeptDecoderStates, EveryEntryReadsItsOwnContentWhateverTheEntryBeforeLeft) {
    TempDir dir;
    const std::array<std::string, 2> contents = {sample_bytes(300'000, 31, true),
                                                 sample_bytes(3'000, 32, true)};
    write_file(dir / "in" / "big", contents[0]);
    write_file(dir / "in" / "small", contents[1]);

    HandArchive hand;
    std::vector<std::string> expected;  // by entry index
    for (const Packer& packer : kPackers) {
        auto entries = packed_entries(dir, packer, contents);
        ASSERT_EQ(entries.size(), 2U) << packer.method_name;
        for (std::size_t i = 0; i < 2; ++i) {
            expected.push_back(entries[i].name.ends_with("big") ? contents[0] : contents[1]);
            hand.entries.push_back(entries[i]);
        }
        // The big entry cut in half: its decoder stops with the method's own error.
        HandEntry cut = entries[0].name.ends_with("big") ? entries[0] : entries[1];
        cut.name += "-cut";
        cut.data.resize(cut.data.size() / 2);
        hand.entries.push_back(cut);
        expected.push_back({});
    }
    auto archive = open_bytes(build_archive(hand).bytes);
    ASSERT_TRUE(archive) << archive.error();
    ASSERT_EQ(archive->size(), expected.size());

    for (std::size_t first = 0; first < archive->size(); ++first) {
        const bool damaged = expected[first].empty();
        for (const Before before : {Before::whole, Before::dropped_half_way, Before::damaged}) {
            if ((before == Before::damaged) != damaged) continue;
            for (std::size_t next = 0; next < archive->size(); ++next) {
                if (expected[next].empty()) continue;
                SCOPED_TRACE(archive->info(first).name + " (" +
                             std::to_string(static_cast<int>(before)) + ") then " +
                             archive->info(next).name);
                if (before == Before::dropped_half_way) {
                    auto entry = archive->by_index(first);
                    ASSERT_TRUE(entry) << entry.error();
                    std::array<std::byte, 1000> piece{};
                    ASSERT_TRUE(entry->read(piece).has_value());
                } else {
                    const auto read = read_entry(*archive, first);
                    EXPECT_EQ(read.has_value(), !damaged);
                }
                const auto read = read_entry(*archive, next, 4096);
                ASSERT_TRUE(read) << read.error();
                EXPECT_TRUE(*read == expected[next]);
            }
        }
    }
}

}  // namespace
}  // namespace vellomark::zip::test
