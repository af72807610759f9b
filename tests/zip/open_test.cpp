// Opening an archive: the backward search for the end record and every text it can give.
#include <gtest/gtest.h>

#include <functional>

#include "archive_builder.h"
#include "test_support.h"

namespace vellomark::zip::test {
namespace {

// Two small entries, with or without ZIP64 end records. Each defect and good case changes this
// base in one respect.
HandArchive small_archive(bool zip64) {
    return {.entries = {{.name = "bin/A.ex5", .data = "expert"}, {.name = "B.dll", .data = "lib"}},
            .zip64_end = zip64};
}

// bytes is a function, so each archive is built when its test runs rather than when the table is
// set up.
struct OpenCase {
    const char* label;
    std::function<std::string()> bytes;
    const char* error;  ///< after "invalid Zip archive: "
};
void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.label; }

/// A two-entry archive with one field changed after it was built.
std::function<std::string()> damaged(bool zip64, std::function<void(BuiltArchive&)> damage) {
    // zip64 and damage are captured by value, so every call builds and damages a fresh archive.
    return [=] {
        BuiltArchive built = build_archive(small_archive(zip64));
        damage(built);
        return built.bytes;
    };
}

// Offsets follow the ZIP end record: +4 disk number, +8 entries on this disk, +10 total entries,
// +12 directory size, +16 directory offset, +20 comment length. In the ZIP64 end record, +4 is the
// record size, +20 the directory's disk, +24 entries on this disk and +48 the directory offset.
// The locator holds the disk number at +4, the ZIP64 record offset at +8 and the disk count at
// +16. A record size of 40 is below the 44-byte fixed part.
const OpenCase kOpenCases[] = {
    {"empty_file", [] { return std::string(); }, "Could not find EOCD"},
    {"web_page", [] { return std::string("<!doctype html><p>Not found</p>"); },
     "Could not find EOCD"},
    {"stored_incomplete", [] { return build_archive(small_archive(false)).bytes.substr(0, 60); },
     "Could not find EOCD"},
    {"signature_without_record", [] { return std::string("junk PK\x05\x06 0123456789"); },
     "Invalid EOCD comment length"},
    {"comment_past_end", damaged(false, [](auto& b) { put16(b.bytes, b.end + 20, 5); }),
     "EOCD comment exceeds file boundary"},
    {"disk_number", damaged(false, [](auto& b) { put16(b.bytes, b.end + 4, 1); }),
     "Multi-disk ZIP files are not supported"},
    {"entries_on_other_disks", damaged(false, [](auto& b) { put16(b.bytes, b.end + 8, 1); }),
     "Multi-disk ZIP files are not supported"},
    {"directory_past_end_record", damaged(false, [](auto& b) { put32(b.bytes, b.end + 16, 1000); }),
     "Invalid CDFH offset in EOCD"},
    {"directory_start_not_a_header",
     damaged(false,
             [](auto& b) {
                 // The directory size is set one byte short of the real span from the directory to
                 // the end record (for example 119 instead of 120).
                 put32(b.bytes, b.end + 12, static_cast<std::uint32_t>(b.end - b.directory - 1));
             }),
     "No CDFH found"},
    {"locator_offset_past_locator",
     damaged(true, [](auto& b) { put64(b.bytes, b.locator + 8, b.locator); }),
     "Invalid EOCD64 Locator CD offset"},
    {"zip64_end_signature_missing", damaged(true, [](auto& b) { b.bytes[b.zip64_end] = 'X'; }),
     "Could not find EOCD64"},
    {"zip64_end_record_too_small",
     damaged(true, [](auto& b) { put64(b.bytes, b.zip64_end + 4, 40); }), "Low EOCD64 record size"},
    {"zip64_end_record_over_locator",
     damaged(true, [](auto& b) { put64(b.bytes, b.zip64_end + 4, 1000); }),
     "EOCD64 extends beyond EOCD64 locator"},
    {"zip64_end_record_short_of_locator",
     [] {
         HandArchive a = small_archive(true);
         a.zip64_extensible = "12345678";
         BuiltArchive b = build_archive(a);
         // With 8 extensible bytes the true record size is 44 + 8 = 52. Claiming 44 leaves the
         // record ending 8 bytes before the locator.
         put64(b.bytes, b.zip64_end + 4, 44);
         return b.bytes;
     },
     "Invalid EOCD64: inconsistent length"},
    {"locator_disk_differs", damaged(true, [](auto& b) { put32(b.bytes, b.locator + 4, 1); }),
     "Invalid EOCD64: inconsistency with Locator data"},
    {"locator_counts_two_disks", damaged(true, [](auto& b) { put32(b.bytes, b.locator + 16, 2); }),
     "Multi-disk ZIP files are not supported"},
    {"zip64_directory_on_other_disk",
     damaged(true, [](auto& b) { put32(b.bytes, b.zip64_end + 20, 1); }),
     "Multi-disk ZIP files are not supported"},
    {"zip64_entries_on_disk_differ",
     damaged(true, [](auto& b) { put64(b.bytes, b.zip64_end + 24, 1); }),
     "Invalid EOCD64: inconsistent number of files"},
    {"zip64_count_differs_from_end_record",
     damaged(true, [](auto& b) { put16(b.bytes, b.end + 10, 1); }),
     "Invalid EOCD64: inconsistent number of files"},
    {"zip64_directory_past_end_record",
     damaged(true, [](auto& b) { put64(b.bytes, b.zip64_end + 48, 1u << 20U); }),
     "Invalid CDFH offset in EOCD"},
    {"digital_signature_past_directory",
     [] {
         HandArchive a = small_archive(false);
         // The signature header claims 50 bytes but only "sig" follows, so it runs past the
         // directory; in the good case the length is 3.
         a.digital_signature = le32(0x05054b50) + le16(50) + "sig";
         return build_archive(a).bytes;
     },
     "Invalid digital signature header"},
    // Records set aside with a text: the last one met (nearest the start) names the defect.
    {"last_record_set_aside_names_the_defect",
     [] {
         BuiltArchive b = build_archive(small_archive(false));
         put16(b.bytes, b.end + 4, 1);
         // A second end signature is appended with 16 zero bytes and a comment length of 100 that
         // runs past the file end. The backward search meets it first and sets it aside. The
         // earlier record with its disk number changed then gives the reported text.
         return b.bytes + "PK\x05\x06" + std::string(16, '\0') + le16(100);
     },
     "Multi-disk ZIP files are not supported"},
    // A directory that proves unusable is set aside without a text of its own.
    {"unusable_directory_has_no_text",
     damaged(false, [](auto& b) { b.bytes[b.central_headers[1]] = 'X'; }), "Could not find EOCD"},
};

class OpenDefects : public ::testing::TestWithParam<OpenCase> {};

// Every failure in this table carries the prefix "invalid Zip archive: ".
TEST_P(OpenDefects, GiveTheirText) {
    auto archive = open_bytes(GetParam().bytes());
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error(), std::string("invalid Zip archive: ") + GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Open, OpenDefects, ::testing::ValuesIn(kOpenCases),
                         [](const auto& test) { return std::string(test.param.label); });

struct GoodCase {
    const char* label;
    std::function<std::string()> bytes;
};
void PrintTo(const GoodCase& c, std::ostream* out) { *out << c.label; }

// Each good archive must open with both entries in order and their exact content, whatever
// surrounds or extends it.
const GoodCase kGoodCases[] = {
    {"plain", [] { return build_archive(small_archive(false)).bytes; }},
    {"zip64_end_records", [] { return build_archive(small_archive(true)).bytes; }},
    {"zip64_everything",
     [] {
         HandArchive a = small_archive(true);
         for (auto& e : a.entries) {
             e.zip64 = true;
         }
         return build_archive(a).bytes;
     }},
    {"zip64_behind_prefix",
     [] {
         HandArchive a = small_archive(true);
         a.prefix = std::string(3000, 'S');
         // A 3000-byte prefix before the archive, with a ZIP64 second entry, checks that the end
         // records and offsets are still found when the archive does not start at byte 0.
         a.entries[1].zip64 = true;
         return build_archive(a).bytes;
     }},
    {"prefix_and_comment",
     [] {
         HandArchive a = small_archive(false);
         a.prefix = "MZ stub";
         a.comment = "v2.1";
         return build_archive(a).bytes;
     }},
    {"digital_signature_inside_directory",
     [] {
         HandArchive a = small_archive(false);
         a.digital_signature = le32(0x05054b50) + le16(3) + "sig";
         return build_archive(a).bytes;
     }},
    {"broken_record_after_the_archive",
     [] {
         // A broken end record after a complete archive is passed over, and the real one before it
         // is used.
         return build_archive(small_archive(false)).bytes + "PK\x05\x06" + std::string(30, 'x');
     }},
};

class OpenGood : public ::testing::TestWithParam<GoodCase> {};

TEST_P(OpenGood, ReadsBothEntries) {
    auto archive = open_bytes(GetParam().bytes());
    ASSERT_TRUE(archive) << archive.error();
    ASSERT_EQ(archive->size(), 2U);
    EXPECT_EQ(archive->info(0).name, "bin/A.ex5");
    EXPECT_EQ(read_entry(*archive, 0), "expert");
    EXPECT_EQ(archive->info(1).name, "B.dll");
    EXPECT_EQ(read_entry(*archive, 1), "lib");
}

INSTANTIATE_TEST_SUITE_P(Open, OpenGood, ::testing::ValuesIn(kGoodCases),
                         [](const auto& test) { return std::string(test.param.label); });

TEST(Open, EmptyArchiveHasNoEntries) {
    auto archive = open_bytes(build_archive({}).bytes);
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(archive->size(), 0U);
    // With no entries, by_index(0) reports that the file was not found rather than an invalid
    // archive.
    EXPECT_EQ(archive->by_index(0).error(), "specified file not found in archive");
}

/// Fails every read once `failing` is set, as a file on a vanished drive would.
class FailingSource final : public RandomAccessSource {
  public:
    // The flag is shared so the test can switch failures on and off after ZipArchive::open has
    // taken ownership of the source.
    FailingSource(std::string bytes, std::shared_ptr<bool> failing)
        : inner_(std::move(bytes)), failing_(std::move(failing)) {}
    std::expected<std::uint64_t, std::string> size() override { return inner_.size(); }
    std::expected<std::size_t, std::string> read_at(std::uint64_t offset,
                                                    std::span<std::byte> out) override {
        if (*failing_) {
            return std::unexpected(std::string("Input/output error (os error 5)"));
        }
        return inner_.read_at(offset, out);
    }

  private:
    MemorySource inner_;
    std::shared_ptr<bool> failing_;
};

TEST(Open, SystemReadFailuresAreIoErrors) {
    // Errors from read_at are passed through with the "i/o error: " prefix, not the
    // invalid-archive one.
    constexpr std::string_view kText = "i/o error: Input/output error (os error 5)";
    const std::string bytes = build_archive(small_archive(false)).bytes;
    auto failing = std::make_shared<bool>(true);
    auto refused = ZipArchive::open(std::make_unique<FailingSource>(bytes, failing));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kText);

    *failing = false;
    auto archive = ZipArchive::open(std::make_unique<FailingSource>(bytes, failing));
    ASSERT_TRUE(archive) << archive.error();
    auto entry = archive->by_index(0);
    ASSERT_TRUE(entry) << entry.error();
    *failing = true;
    EXPECT_EQ(archive->by_index(1).error(), kText);
    std::array<std::byte, 16> buffer{};
    EXPECT_EQ(entry->read(buffer).error(), kText);
}

}  // namespace
}  // namespace vellomark::zip::test
