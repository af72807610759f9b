// Getting entries by index and reading them: the checks and their order, names, duplicate
// names, the CRC-32 and size checks, pieces, and the decoders' texts for damaged data.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "archive_builder.h"
#include "test_support.h"

namespace vellomark::zip::test {
namespace {

// One refusal expected from by_index: the entry to build, a change made to the built bytes after
// building but before opening, and the exact error text that by_index must return.
struct IndexCase {
    const char* label;
    HandEntry entry;
    std::function<void(BuiltArchive&)> damage;
    const char* error;
};
// Lets gtest print a case by its label instead of dumping its bytes, which would include the
// std::function member.
void PrintTo(const IndexCase& c, std::ostream* out) { *out << c.label; }

void no_damage(BuiltArchive&) {}
// Only the first byte of the first entry's local header signature changes, so the central
// directory stays intact and opening still succeeds; the damage is met only when by_index goes to
// the local header.
void break_local_signature(BuiltArchive& b) { b.bytes[b.local_headers[0]] = 'X'; }
// Offset 42 of a central directory header holds the local header's offset in the ZIP format, and
// the fixed local header is 30 bytes long, so only two bytes remain there and the read comes up
// short.
void local_header_past_end(BuiltArchive& b) {
    // The directory points the entry's local header at the last two bytes of the file.
    put32(b.bytes, b.central_headers[0] + 42, static_cast<std::uint32_t>(b.bytes.size() - 2));
}

// The paired cases fix the order of checks. With the encrypted flag (bit 0) set and the local
// header broken, the password text still wins. With an unknown method and a broken header, the
// header text wins. Encryption is therefore checked first, then the local header, then the method.
// Method 99 is refused as unsupported without an aes_extra field. With that field but no encrypted
// flag, it gives the password text, which has no "unsupported Zip archive" prefix.
const IndexCase kIndexCases[] = {
    {"encrypted",
     {.name = "readme.txt", .data = "x", .flags = 1},
     no_damage,
     "unsupported Zip archive: Password required to decrypt file"},
    {"encryption_checked_before_local_header",
     {.name = "readme.txt", .data = "x", .method = 98, .flags = 1},
     break_local_signature,
     "unsupported Zip archive: Password required to decrypt file"},
    {"local_header_signature",
     {.name = "A.ex5", .data = "x"},
     break_local_signature,
     "invalid Zip archive: Invalid local file header"},
    {"local_header_checked_before_method",
     {.name = "A.ex5", .data = "x", .method = 98},
     break_local_signature,
     "invalid Zip archive: Invalid local file header"},
    {"local_header_cut",
     {.name = "A.ex5", .data = "x"},
     local_header_past_end,
     "i/o error: failed to fill whole buffer"},
    {"unsupported_method",
     {.name = "A.ex5", .data = "x", .method = 98},
     no_damage,
     "unsupported Zip archive: Compression method not supported"},
    {"aes_method_without_field",
     {.name = "A.ex5", .data = "x", .method = 99},
     no_damage,
     "unsupported Zip archive: Compression method not supported"},
    {"aes_field_without_encrypted_flag",
     {.name = "A.ex5", .data = "x", .method = 99, .central_extra = aes_extra(0)},
     no_damage,
     "The password provided is incorrect"},
};

class EntryByIndex : public ::testing::TestWithParam<IndexCase> {};

// The ASSERT on opening separates a fixture that no longer opens from a wrong refusal text; the
// damage is aimed only at what by_index reads.
TEST_P(EntryByIndex, RefusesWithItsText) {
    const IndexCase& c = GetParam();
    BuiltArchive built = build_archive({.entries = {c.entry}});
    c.damage(built);
    auto archive = open_bytes(built.bytes);
    ASSERT_TRUE(archive) << archive.error();
    auto entry = archive->by_index(0);
    ASSERT_FALSE(entry);
    EXPECT_EQ(entry.error(), c.error);
}

// The label becomes the generated test name, so every label must be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Entries, EntryByIndex, ::testing::ValuesIn(kIndexCases),
                         [](const auto& test) { return std::string(test.param.label); });

// A raw name as stored in the directory, and the UTF-8 text that info() must give for it. Without
// flag 0x800 the bytes are read as code page 437, even when they happen to be valid UTF-8. With
// the flag they are read as UTF-8.
struct NameCase {
    const char* label;
    HandEntry entry;
    const char* name;
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

// Invalid UTF-8 becomes U+FFFD: the cut sequence between b and c yields a single replacement,
// while the encoded surrogate yields one per byte. A Unicode path extra field (id 0x7075) replaces
// the name. In the ignored case its length of 6 counts 1 version byte, 4 CRC bytes and the 1-byte
// name "n"; because its version byte is 2, the plain name is kept.
const NameCase kNameCases[] = {
    {"cp437", {.name = "\x80\x81\xE1\xB0.ex5"}, "Çüß░.ex5"},
    {"cp437_ignores_valid_utf8", {.name = "\xC3\xA9"}, "├⌐"},
    {"utf8_flag", {.name = "\xC3\xA9t\xC3\xA9.ex5", .flags = 0x800}, "été.ex5"},
    {"utf8_invalid_bytes_replaced",
     {.name = "a\xFF"
              "b\xE2\x82"
              "c",
      .flags = 0x800},
     "a\uFFFD"
     "b\uFFFD"
     "c"},
    {"utf8_surrogate_replaced_per_byte",
     {.name = "\xED\xA0\x80", .flags = 0x800},
     "\uFFFD\uFFFD\uFFFD"},
    {"unicode_path_field_wins",
     {.name = "old.ex5", .central_extra = unicode_path_extra("old.ex5", "\xE6\x96\xB0.ex5")},
     "新.ex5"},
    {"unicode_path_field_other_version_ignored",
     {.name = "old.ex5", .central_extra = le16(0x7075) + le16(6) + "\x02" + le32(0) + "n"},
     "old.ex5"},
};

class EntryNames : public ::testing::TestWithParam<NameCase> {};

// Only opening and info() are used, so the name is already decoded by open, without any by_index
// call.
TEST_P(EntryNames, DecodeAsRecorded) {
    auto archive = open_bytes(build_archive({.entries = {GetParam().entry}}).bytes);
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(archive->info(0).name, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Entries, EntryNames, ::testing::ValuesIn(kNameCases),
                         [](const auto& test) { return std::string(test.param.label); });

// A Unicode path field that is present but unusable fails the whole open, rather than falling back
// to the plain name. The three fields here are built with an explicit third value, hold an invalid
// byte in the new name, or are only 2 bytes long (version plus one byte). The rejected directory
// gives no text of its own, so the generic EOCD text is reported.
TEST(EntryNames, UnusableUnicodePathFieldMakesTheDirectoryUnusable) {
    for (const std::string& extra : {unicode_path_extra("old.ex5", "new.ex5", 0x12345678),
                                     unicode_path_extra("old.ex5", "bad\xFF.ex5"),
                                     le16(0x7075) + le16(2) + std::string("\x01\x00", 2)}) {
        auto archive = open_bytes(
            build_archive({.entries = {{.name = "old.ex5", .central_extra = extra}}}).bytes);
        ASSERT_FALSE(archive);
        EXPECT_EQ(archive.error(), "invalid Zip archive: Could not find EOCD");
    }
}

// Three directory records give two entries. The third shares the first's name, so it takes index 0
// and its data "two" is what reads back. readme.txt stays at index 1.
TEST(Entries, LaterDuplicateNameTakesTheEarlierPlace) {
    auto archive = open_bytes(build_archive({.entries = {{.name = "bin/A.ex5", .data = "one"},
                                                         {.name = "readme.txt", .data = "r"},
                                                         {.name = "bin/A.ex5", .data = "two"}}})
                                  .bytes);
    ASSERT_TRUE(archive) << archive.error();
    ASSERT_EQ(archive->size(), 2U);
    EXPECT_EQ(archive->info(0).name, "bin/A.ex5");
    EXPECT_EQ(read_entry(*archive, 0), "two");
    EXPECT_EQ(archive->info(1).name, "readme.txt");
}

// The recorded CRC of 1 cannot match. The check runs only when the stream ends, so all 20 000
// bytes are delivered first, and the error replaces the zero-length read that would mark the end.
TEST(Entries, ChecksumMismatchComesAfterTheWholeContent) {
    const std::string content = sample_bytes(20'000, 8, true);
    auto archive = open_bytes(
        build_archive({.entries = {{.name = "A.ex5", .data = content, .crc = 1}}}).bytes);
    ASSERT_TRUE(archive) << archive.error();
    auto entry = archive->by_index(0);
    ASSERT_TRUE(entry) << entry.error();
    std::string got;
    std::array<std::byte, 8192> buffer{};
    std::expected<std::size_t, std::string> n;
    // The loop stops on an error or on a zero-length read; after it, n must hold the error rather
    // than a 0.
    while ((n = entry->read(buffer)) && *n > 0) {
        got.append(reinterpret_cast<const char*>(buffer.data()), *n);
    }
    EXPECT_EQ(got, content);
    ASSERT_FALSE(n);
    EXPECT_EQ(n.error(), "Invalid checksum");
    // A failed entry keeps returning the same error on later reads instead of reporting end of
    // data.
    EXPECT_EQ(entry->read(buffer).error(), "Invalid checksum");
}

// Decoders borrow their buffers from the archive: entries read one after another, two open at
// once, and one read after its archive is gone must each give their own content.
TEST(Entries, BorrowedBuffersKeepEachEntrysContent) {
    TempDir dir;
    const std::string a = sample_bytes(200'000, 21, true);
    const std::string b = sample_bytes(150'000, 22, false);
    write_file(dir / "A.ex5", a);
    write_file(dir / "B.dll", b);
    ASSERT_NO_FATAL_FAILURE(run(dir.path(), "zip -q out.zip A.ex5 B.dll"));
    auto archive = open_path(dir / "out.zip");
    ASSERT_TRUE(archive) << archive.error();
    // Three rounds with buffers of 777 and 8192 bytes alternate the two entries on the same
    // archive. Any state carried from one entry into the next would corrupt the second read.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(read_entry(*archive, 0, 777), a);
        EXPECT_EQ(read_entry(*archive, 1, 8192), b);
    }

    // Both entries are opened before the archive is replaced, so whatever they borrowed must stay
    // valid without it.
    auto first = archive->by_index(0);
    auto second = archive->by_index(1);
    ASSERT_TRUE(first && second);
    archive = std::unexpected(std::string("closed"));  // the archive is gone
    std::string got_a;
    std::string got_b;
    std::array<std::byte, 5000> buffer{};
    // Each pass reads 5000 bytes from each entry in turn. Reading goes on while at least one entry
    // still returns data, so one entry's end does not stop the other.
    for (bool more = true; more;) {
        more = false;
        for (auto [entry, got] : {std::pair{&*first, &got_a}, std::pair{&*second, &got_b}}) {
            auto n = entry->read(buffer);
            ASSERT_TRUE(n) << n.error();
            got->append(reinterpret_cast<const char*>(buffer.data()), *n);
            more = more || *n > 0;
        }
    }
    EXPECT_TRUE(got_a == a);
    EXPECT_TRUE(got_b == b);
}

TEST(Entries, ContentStopsAtTheRecordedSize) {
    TempDir dir;
    const std::string content = sample_bytes(100'000, 9, true);
    write_file(dir / "A.ex5", content);
    ASSERT_NO_FATAL_FAILURE(run(dir.path(), "zip -q out.zip A.ex5"));
    std::string bytes = read_file(dir / "out.zip");
    auto archive = open_bytes(bytes);
    ASSERT_TRUE(archive) << archive.error();
    // The directory claims 100 bytes with the CRC of those 100: the deflate stream would
    // give 100 000, and the reader must not hand out more than it was told.
    const std::size_t central = bytes.rfind("PK\x01\x02");
    put32(bytes, central + 24, 100);
    put32(bytes, central + 16, crc_of(content.substr(0, 100)));
    // The archive is reopened so that the patched directory is the one it reads.
    archive = open_bytes(bytes);
    ASSERT_TRUE(archive) << archive.error();
    auto entry = archive->by_index(0);
    ASSERT_TRUE(entry) << entry.error();
    std::array<std::byte, 8192> buffer{};
    auto first = entry->read(buffer);
    ASSERT_TRUE(first) << first.error();
    // Exactly 100 bytes come back, though the 8192-byte buffer and the deflate stream both offer
    // more.
    EXPECT_EQ(*first, 100U);
    // The following read is expected to give the checksum text, not the end of data.
    EXPECT_EQ(entry->read(buffer).error(), "Invalid checksum");
}

/// Counts the largest read the reader asks of its source.
class CountingSource final : public RandomAccessSource {
  public:
    // Wraps another source and records the largest single read_at request in the caller's counter,
    // which must outlive this object.
    CountingSource(std::unique_ptr<RandomAccessSource> inner, std::size_t& largest)
        : inner_(std::move(inner)), largest_(largest) {}
    std::expected<std::uint64_t, std::string> size() override { return inner_->size(); }
    std::expected<std::size_t, std::string> read_at(std::uint64_t offset,
                                                    std::span<std::byte> out) override {
        // The requested length is recorded, not the number of bytes actually returned.
        largest_ = std::max(largest_, out.size());
        return inner_->read_at(offset, out);
    }

  private:
    std::unique_ptr<RandomAccessSource> inner_;
    std::size_t& largest_;
};

// A 3 000 000-byte entry, stored and Deflate64, must come back whole while no request to the
// source exceeds 65536 bytes.
TEST(Entries, LargeEntriesAreReadInSmallPieces) {
    TempDir dir;
    const std::string big = sample_bytes(3'000'000, 10, false);
    write_file(dir / "in" / "big.bin", big);
    ASSERT_NO_FATAL_FAILURE(run(dir / "in", "zip -q -0 ../stored.zip big.bin"));
    ASSERT_NO_FATAL_FAILURE(run(dir / "in", "7zz a -tzip -mm=Deflate64 ../deflate64.zip big.bin"));
    for (const char* name : {"stored.zip", "deflate64.zip"}) {
        std::size_t largest = 0;
        // ZipArchive::open takes ownership of the counting source. The largest value restarts at 0
        // for each archive file.
        auto archive = ZipArchive::open(
            std::make_unique<CountingSource>(std::make_unique<FileSource>(dir / name), largest));
        ASSERT_TRUE(archive) << archive.error();
        EXPECT_EQ(read_entry(*archive, 0, 8192), big) << name;
        // Read in pieces of one 64 KiB buffer, never the 3 MB entry whole.
        EXPECT_LE(largest, 65536U) << name;
    }
}

// A 1-byte buffer through each method must give the same content, so every decoder must resume
// correctly at any byte boundary.
TEST(Entries, TinyPiecesReadTheSame) {
    TempDir dir;
    const std::string content = sample_bytes(30'000, 11, true);
    write_file(dir / "in" / "A.ex5", content);
    for (const char* method : {"Deflate", "Deflate64", "BZip2", "LZMA", "XZ"}) {
        const std::string zip = std::string(method) + ".zip";
        ASSERT_NO_FATAL_FAILURE(
            run(dir / "in", std::string("7zz a -tzip -mm=") + method + " ../" + zip + " A.ex5"));
        auto archive = open_path(dir / zip);
        ASSERT_TRUE(archive) << archive.error();
        EXPECT_EQ(read_entry(*archive, 0, 1), content) << method;
    }
}

// Damaged compressed data: each decoder's own text reaches the caller.
struct DamageCase {
    const char* label;
    const char* command;  ///< makes ../out.zip from A.ex5, or an empty string
    // The ZIP method number the entry must carry; it is checked against info() so that a tool
    // picking another method fails the test early.
    std::uint16_t method;
    bool truncate;  ///< else the first bytes of the data are overwritten
    const char* error;
};
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.label; }

// Most cases are built by external tools; the two zstd cases have no command and wrap the zstd
// tool's output by hand with method 93. bzip2 and xz give different texts for a broken header and
// for a cut stream, while deflate, deflate64 and LZMA give one text for both.
const DamageCase kDamageCases[] = {
    {"deflate_bad_block", "zip -q ../out.zip A.ex5", 8, false, "corrupt deflate stream"},
    {"deflate_cut", "zip -q ../out.zip A.ex5", 8, true, "corrupt deflate stream"},
    {"deflate64_bad_block", "7zz a -tzip -mm=Deflate64 ../out.zip A.ex5", 9, false,
     "invalid deflate64"},
    {"deflate64_cut", "7zz a -tzip -mm=Deflate64 ../out.zip A.ex5", 9, true, "invalid deflate64"},
    {"bzip2_header", "zip -q -Z bzip2 ../out.zip A.ex5", 12, false, "bzip2: bz2 header missing"},
    {"bzip2_cut", "zip -q -Z bzip2 ../out.zip A.ex5", 12, true,
     "decompression not finished but EOF reached"},
    {"lzma_header", "7zz a -tzip -mm=LZMA ../out.zip A.ex5", 14, false, "Invalid LZMA stream"},
    {"lzma_cut", "7zz a -tzip -mm=LZMA ../out.zip A.ex5", 14, true, "Invalid LZMA stream"},
    {"xz_header", "7zz a -tzip -mm=XZ ../out.zip A.ex5", 95, false,
     "stream/file format not recognized"},
    {"xz_cut", "7zz a -tzip -mm=XZ ../out.zip A.ex5", 95, true, "premature eof"},
    {"zstd_header", "", 93, false, "Unknown frame descriptor"},
    {"zstd_cut", "", 93, true, "incomplete frame"},
};

class DamagedData : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedData, GivesTheDecodersText) {
    const DamageCase& c = GetParam();
    TempDir dir;
    const std::string content = sample_bytes(200'000, 12, true);
    write_file(dir / "in" / "A.ex5", content);
    std::string bytes;
    // With no command, the hand-built entry gets the true CRC and size of the content, so only the
    // damage below can cause a failure.
    if (std::string_view(c.command).empty()) {
        ASSERT_NO_FATAL_FAILURE(run(dir / "in", "zstd -q -c A.ex5 > ../A.zst"));
        bytes = build_archive({.entries = {{.name = "A.ex5",
                                            .data = read_file(dir / "A.zst"),
                                            .method = c.method,
                                            .crc = crc_of(content),
                                            .size = content.size()}}})
                    .bytes;
    } else {
        ASSERT_NO_FATAL_FAILURE(run(dir / "in", c.command));
        bytes = read_file(dir / "out.zip");
    }
    auto archive = open_bytes(bytes);
    ASSERT_TRUE(archive) << archive.error();
    const EntryInfo info = archive->info(0);
    ASSERT_EQ(info.method, c.method);
    const std::size_t local = info.local_header_position;
    // Data begins after the 30-byte fixed local header plus the name and extra lengths stored at
    // offsets 26 and 28.
    const std::size_t data = local + 30 + static_cast<unsigned char>(bytes[local + 26]) +
                             static_cast<unsigned char>(bytes[local + 28]);
    if (c.truncate) {
        const std::size_t central = bytes.rfind("PK\x01\x02");
        // Offset 20 of the central header is the compressed size; halving it (for example 80 000
        // to 40 000) makes the decoder run out of input partway through, with the data bytes
        // untouched.
        put32(bytes, central + 20, static_cast<std::uint32_t>(info.compressed_size / 2));
    } else {
        // Otherwise the first 8 data bytes become 0xFF, spoiling the stream's header or first
        // block.
        bytes.replace(data, 8, std::string(8, '\xFF'));
    }
    archive = open_bytes(bytes);
    ASSERT_TRUE(archive) << archive.error();
    // The decoder's own text must reach the caller exactly, with no prefix added.
    EXPECT_EQ(read_entry(*archive, 0).error(), c.error);
}

INSTANTIATE_TEST_SUITE_P(Entries, DamagedData, ::testing::ValuesIn(kDamageCases),
                         [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace vellomark::zip::test
