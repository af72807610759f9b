// Archives with many candidate end records: the search keeps its rule (nearest the end first,
// set aside and go on below), and the header index that spares it re-reading the directory
// answers exactly as reading the directory would.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <random>

#include "archive_builder.h"
#include "test_support.h"
#include "zip/central_directory.h"
#include "zip/header_index.h"
#include "zip/signature_scan.h"

namespace vellomark::zip::test {
namespace {

/// A central-directory header with no local header behind it: opening never reads one.
std::string directory_header(std::string_view name, std::string_view extra = {},
                             std::string_view comment = {}, std::uint32_t offset = 0) {
    return le32(0x02014b50) + le16(20) + le16(20) + le16(0) + le16(0) + le32(0) + le32(0) +
           le32(0) + le32(0) + le16(static_cast<std::uint16_t>(name.size())) +
           le16(static_cast<std::uint16_t>(extra.size())) +
           le16(static_cast<std::uint16_t>(comment.size())) + le16(0) + le16(0) + le32(0) +
           le32(offset) + std::string(name) + std::string(extra) + std::string(comment);
}

/// An end record whose directory starts `size` bytes before it, recorded at `offset`.
std::string end_record(std::uint16_t count, std::uint64_t size, std::uint64_t offset,
                       std::uint16_t disk = 0) {
    return le32(0x06054b50) + le16(disk) + le16(0) + le16(count) + le16(count) +
           le32(static_cast<std::uint32_t>(size)) + le32(static_cast<std::uint32_t>(offset)) +
           le16(0);
}

/// Appends an end record counting `count` headers from `start` (offsets from the file's start).
void add_end_record(std::string& bytes, std::uint16_t count, std::size_t start,
                    std::uint16_t disk = 0) {
    bytes += end_record(count, bytes.size() - start, start, disk);
}

std::string numbered_headers(std::size_t count) {
    std::string bytes;
    bytes.reserve(count * 56);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        // Appended, not "f" + ...: g++ 12 sees a false overlap in the latter.
        std::string name = "f";
        name.append(5 - number.size(), '0');
        name += number;
        name += ".ex5";
        bytes += directory_header(name);
    }
    return bytes;
}

// 60,000 headers and then 2,000 end records that each claim 65,535 of them: every record is
// set aside. Read naively, each one walks the 60,000 headers again; the outcome must be the
// one the rule gives, whatever stands below the 2,000.
struct CraftedCase {
    const char* label;
    std::function<void(std::string&)> lowest_record;  ///< the record right after the headers
    std::function<void(const std::expected<ZipArchive, std::string>&)> expect;
};
void PrintTo(const CraftedCase& c, std::ostream* out) { *out << c.label; }

const CraftedCase kCraftedCases[] = {
    {"nothing_below", [](std::string&) {},
     [](const auto& archive) {
         ASSERT_FALSE(archive);
         EXPECT_EQ(archive.error(), "invalid Zip archive: Could not find EOCD");
     }},
    {"a_record_counting_every_header", [](std::string& bytes) { add_end_record(bytes, 60'000, 0); },
     [](const auto& archive) {
         ASSERT_TRUE(archive) << archive.error();
         ASSERT_EQ(archive->size(), 60'000U);
         EXPECT_EQ(archive->info(0).name, "f00000.ex5");
         EXPECT_EQ(archive->info(59'999).name, "f59999.ex5");
     }},
    {"a_record_counting_fewer", [](std::string& bytes) { add_end_record(bytes, 59'998, 0); },
     [](const auto& archive) {
         ASSERT_TRUE(archive) << archive.error();
         ASSERT_EQ(archive->size(), 59'998U);
         EXPECT_EQ(archive->info(59'997).name, "f59997.ex5");
     }},
    {"a_defective_record", [](std::string& bytes) { add_end_record(bytes, 60'000, 0, 1); },
     [](const auto& archive) {
         ASSERT_FALSE(archive);
         EXPECT_EQ(archive.error(), "invalid Zip archive: Multi-disk ZIP files are not supported");
     }},
};

class CraftedPackage : public ::testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedPackage, IsJudgedByTheRule) {
    std::string bytes = numbered_headers(60'000);
    GetParam().lowest_record(bytes);
    for (int i = 0; i < 2'000; ++i) {
        add_end_record(bytes, 65'535, 0);
    }
    GetParam().expect(open_bytes(std::move(bytes)));
}

INSTANTIATE_TEST_SUITE_P(ManyEndRecords, CraftedPackage, ::testing::ValuesIn(kCraftedCases),
                         [](const auto& test) { return std::string(test.param.label); });

/// What the reader asked of a source.
struct ReadCounts {
    std::uint64_t bytes = 0;
    std::uint64_t end_records = 0;  ///< reads of one end record's 22 bytes: candidates examined
};

/// `size` bytes of `pattern` over and over, made as they are read: a file of the download's size
/// without its memory.
class PatternSource final : public RandomAccessSource {
  public:
    PatternSource(std::string pattern, std::uint64_t size, ReadCounts& counts)
        : pattern_(std::move(pattern)), size_(size), counts_(counts) {}
    std::expected<std::uint64_t, std::string> size() override { return size_; }
    std::expected<std::size_t, std::string> read_at(std::uint64_t offset,
                                                    std::span<std::byte> out) override {
        const std::size_t n =
            offset >= size_
                ? 0
                : static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - offset));
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = static_cast<std::byte>(pattern_[(offset + i) % pattern_.size()]);
        }
        counts_.bytes += n;
        if (out.size() == 22) ++counts_.end_records;
        return n;
    }

  private:
    std::string pattern_;
    std::uint64_t size_;
    ReadCounts& counts_;
};

// A download of 256 MiB made of nothing but end-record signatures: every one would be set aside,
// and checking each costs reads of its own. The search gives up after a bounded number of them,
// with the text of the last one set aside, having read a small part of the file.
TEST(EndRecordSearch, ExaminesABoundedNumberOfCandidates) {
    ReadCounts counts;
    auto archive = ZipArchive::open(
        std::make_unique<PatternSource>(le32(0x06054b50), std::uint64_t{256} << 20, counts));
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error(), "invalid Zip archive: Multi-disk ZIP files are not supported");
    EXPECT_LE(counts.end_records, kMaxEndRecordCandidates);
    EXPECT_GT(counts.end_records, kMaxEndRecordCandidates - 10);
    EXPECT_LT(counts.bytes, std::uint64_t{8} << 20);
}

// The bound leaves every archive readable whose record lies below no more signatures than its
// longest comment can hold, and junk behind the archive that holds none costs no candidates.
TEST(EndRecordSearch, TheBoundKeepsArchivesWithTheLongestCommentReadable) {
    std::string full_comment;
    while (full_comment.size() + 4 <= 0xFFFF) full_comment += le32(0x06054b50);
    full_comment += "end";
    struct BoundCase {
        const char* label;
        std::string comment;
        std::string behind;
    };
    const BoundCase cases[] = {
        {"comment of signatures", full_comment, ""},
        {"long junk behind", "", std::string(std::size_t{1} << 20, 'j')},
        {"both", full_comment, std::string(std::size_t{1} << 20, 'j')},
    };
    for (const BoundCase& c : cases) {
        const BuiltArchive built =
            build_archive({.entries = {{.name = "A.ex5", .data = "ea"}}, .comment = c.comment});
        auto archive = open_bytes(built.bytes + c.behind);
        ASSERT_TRUE(archive) << c.label << ": " << archive.error();
        ASSERT_EQ(archive->size(), 1U) << c.label;
        EXPECT_EQ(archive->info(0).name, "A.ex5") << c.label;
    }
}

// Small files where two records share headers, so that what one record read decides for the
// other: the lower record must be judged as if it were the only one.
struct SharedCase {
    const char* label;
    std::function<std::string()> bytes;
    std::function<void(const std::expected<ZipArchive, std::string>&)> expect;
};
void PrintTo(const SharedCase& c, std::ostream* out) { *out << c.label; }

void expect_names(const std::expected<ZipArchive, std::string>& archive,
                  std::vector<std::string> names) {
    ASSERT_TRUE(archive) << archive.error();
    ASSERT_EQ(archive->size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(archive->info(i).name, names[i]);
    }
}

const SharedCase kSharedCases[] = {
    {"upper_counts_one_too_many",
     [] {
         std::string b = directory_header("a") + directory_header("b") + directory_header("c");
         add_end_record(b, 3, 0);
         add_end_record(b, 4, 0);
         return b;
     },
     [](const auto& archive) {
         expect_names(archive, {"a", "b", "c"});
     }},
    {"upper_counts_fewer_and_wins",
     [] {
         std::string b = directory_header("a") + directory_header("b") + directory_header("c");
         add_end_record(b, 3, 0);
         add_end_record(b, 2, 0);
         return b;
     },
     [](const auto& archive) {
         expect_names(archive, {"a", "b"});
     }},
    {"upper_starts_inside_the_lower_ones_directory",
     [] {
         const std::string a = directory_header("a");
         std::string b = a + directory_header("b") + directory_header("c");
         add_end_record(b, 3, 0);
         add_end_record(b, 3, a.size());
         return b;
     },
     [](const auto& archive) {
         expect_names(archive, {"a", "b", "c"});
     }},
    {"lower_counts_past_what_upper_read",
     [] {
         const std::string a = directory_header("a");
         std::string b = a + directory_header("b") + directory_header("c");
         add_end_record(b, 4, 0);
         add_end_record(b, 3, a.size());
         return b;
     },
     [](const auto& archive) {
         ASSERT_FALSE(archive);
         EXPECT_EQ(archive.error(), "invalid Zip archive: Could not find EOCD");
     }},
    // A record inside a header's comment: the headers it counts run past it, so it is set
    // aside although they are whole; the defect of the record above names the failure.
    {"record_inside_a_header_it_counts",
     [] {
         const std::string a = directory_header("a");
         const std::string inner = end_record(2, a.size() + 46 + 1 + 4, 0);
         std::string b = a + directory_header("b", {}, "....") + inner + "after";
         // Fix the comment length of "b" so that the record and "after" lie inside it.
         put16(b, a.size() + 32, static_cast<std::uint16_t>(4 + inner.size() + 5));
         add_end_record(b, 2, 0, 1);
         return b;
     },
     [](const auto& archive) {
         ASSERT_FALSE(archive);
         EXPECT_EQ(archive.error(), "invalid Zip archive: Multi-disk ZIP files are not supported");
     }},
    // The same header read for two records with different prefixes: only the one whose
    // prefix keeps the local header position within 64 bits is taken.
    {"local_header_position_beyond_64_bits_for_one_record",
     [] {
         const std::string prefix(10, 'S');
         const std::string header =
             directory_header("a", le16(1) + le16(8) + le64(~std::uint64_t{0}), {}, 0xFFFFFFFF);
         std::string b = prefix + header;
         b += end_record(1, header.size(), prefix.size());  // no prefix: the archive starts at 10
         b += end_record(1, header.size() + 22, 0);         // a 10-byte prefix in front
         return b;
     },
     [](const auto& archive) {
         expect_names(archive, {"a"});
         EXPECT_EQ(archive->info(0).local_header_position, ~std::uint64_t{0});
     }},
};

class SharedHeaders : public ::testing::TestWithParam<SharedCase> {};

TEST_P(SharedHeaders, EachRecordIsJudgedOnItsOwn) {
    GetParam().expect(open_bytes(GetParam().bytes()));
}

INSTANTIATE_TEST_SUITE_P(ManyEndRecords, SharedHeaders, ::testing::ValuesIn(kSharedCases),
                         [](const auto& test) { return std::string(test.param.label); });

// The index against reading the directory itself, over every start, count and a few limits
// and prefixes in a file of headers of many sizes, with breaks and huge offsets among them.
TEST(HeaderIndex, AnswersAsReadingTheDirectoryWould) {
    std::mt19937 random(7);
    std::string bytes;
    std::vector<std::uint64_t> starts;
    for (int i = 0; i < 120; ++i) {
        starts.push_back(bytes.size());
        if (i % 37 == 36) {
            bytes += "not a header at all";
            continue;
        }
        const std::string name(random() % 40, 'n');
        const std::string comment(random() % 3 == 0 ? random() % 300 : 0, 'c');
        const bool huge = i % 23 == 5;
        bytes += directory_header(name, huge ? le16(1) + le16(8) + le64(~std::uint64_t{0} - 5) : "",
                                  comment, huge ? 0xFFFFFFFF : 0);
    }
    starts.push_back(bytes.size());
    bytes += "\x50\x4b\x05\x05" + le16(20) + std::string(10, 's');  // a digital signature record
    const std::uint64_t size = bytes.size();
    MemorySource source(bytes);
    HeaderIndex index(source, size);

    const std::uint64_t kPrefixes[] = {0, 3, 6};
    for (std::size_t s = 0; s < starts.size(); s += 3) {
        for (std::uint64_t count = 0; count <= starts.size() - s + 1; ++count) {
            // The whole file, into the signature record, and where the counted headers end
            // and one byte short of it.
            const std::uint64_t ends_at = starts[std::min(s + count, starts.size() - 1)];
            const std::uint64_t limit_choices[] = {size, size - 9, ends_at, ends_at - 1};
            for (std::uint64_t limit : limit_choices) {
                for (const std::uint64_t archive_offset : kPrefixes) {
                    if (limit < starts[s]) continue;
                    const CentralDirectoryLocation location{.archive_offset = archive_offset,
                                                            .start = starts[s],
                                                            .limit = limit,
                                                            .entry_count = count};
                    const auto read = read_central_directory(source, location);
                    const auto checked = index.check(location);
                    ASSERT_EQ(checked.has_value(), read.has_value())
                        << "start " << s << " count " << count << " limit " << limit << " prefix "
                        << archive_offset;
                    if (!read) {
                        EXPECT_EQ(checked.error().kind, read.error().kind);
                        EXPECT_EQ(checked.error().text, read.error().text);
                    }
                }
            }
        }
    }
}

// The scan against a plain search, over bytes dense with signatures (some across the scan's
// piece boundaries), for limits that fall and lows that move both ways.
TEST(SignatureScan, FindsWhatAPlainBackwardSearchFinds) {
    std::mt19937 random(11);
    const char alphabet[] = {'P', 'K', '\x05', '\x06', 'x'};
    std::string bytes;
    while (bytes.size() < 40'000) {
        if (random() % 3 == 0) {
            bytes += "PK\x05\x06";
        } else {
            bytes += alphabet[random() % 5];
        }
    }
    MemorySource source(bytes);
    SignatureScan scan(source, 0x06054b50);
    auto plain = [&](std::uint64_t low, std::uint64_t limit) -> std::optional<std::uint64_t> {
        for (std::uint64_t p = limit >= 4 ? limit - 4 + 1 : 0; p-- > low;) {
            if (bytes.compare(p, 4, "PK\x05\x06") == 0) return p;
        }
        return std::nullopt;
    };
    std::uint64_t limit = bytes.size();
    while (limit > 0) {
        const std::uint64_t low = limit > 20'000 ? random() % (limit - 20'000) : 0;
        auto found = scan.below(low, limit);
        ASSERT_TRUE(found) << found.error();
        ASSERT_EQ(*found, plain(low, limit)) << "low " << low << " limit " << limit;
        // As the archive search does: just below what was found, else somewhat lower.
        limit = *found ? **found + 3 : limit - std::min<std::uint64_t>(limit, random() % 9000);
    }
}

}  // namespace
}  // namespace vellomark::zip::test
