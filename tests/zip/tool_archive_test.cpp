// Archives written by real tools at test time: every method, data descriptors, prefixes,
// comments and ZIP64 end records as those tools write them.
#include <gtest/gtest.h>

#include <map>

#include "archive_builder.h"
#include "test_support.h"

namespace vellomark::zip::test {
namespace {

// One tool run: the shell command that builds the archive, plus the method and flag bits expected
// on text.txt.
struct ToolCase {
    const char* label;
    const char* command;  ///< run in the input folder; writes ../out.zip
    std::uint16_t text_method;
    // Only the bits listed here must be set; the default 0 checks nothing.
    std::uint16_t text_flags = 0;  ///< flag bits that must be set on the text entry
};

constexpr std::uint16_t kDataDescriptor = 0x0008;
constexpr std::uint16_t kLzmaEndMarker = 0x0002;

void PrintTo(const ToolCase& c, std::ostream* out) { *out << c.label; }

// Each row pairs a tool invocation with the method number and flags that tool should record for
// text.txt.
const ToolCase kToolCases[] = {
    {"zip_stored", "zip -q -0 -r ../out.zip .", 0},
    {"zip_deflate", "zip -q -r ../out.zip .", 8},
    {"zip_bzip2", "zip -q -Z bzip2 -r ../out.zip .", 12},
    {"zip_data_descriptor", "zip -q -fd -r ../out.zip .", 8, kDataDescriptor},
    {"zip_zip64_end_records", "zip -q -fz -r ../out.zip .", 8},
    {"7zz_copy", "7zz a -tzip -mm=Copy ../out.zip .", 0},
    {"7zz_deflate", "7zz a -tzip -mm=Deflate ../out.zip .", 8},
    {"7zz_deflate64", "7zz a -tzip -mm=Deflate64 ../out.zip .", 9},
    {"7zz_bzip2", "7zz a -tzip -mm=BZip2 ../out.zip .", 12},
    {"7zz_lzma_end_marker", "7zz a -tzip -mm=LZMA ../out.zip .", 14, kLzmaEndMarker},
    {"7zz_lzma_no_end_marker", "7zz a -tzip -mm=LZMA:eos=off ../out.zip .", 14},
    {"7zz_xz", "7zz a -tzip -mm=XZ ../out.zip .", 95},
    {"bsdtar_deflate", "bsdtar --format zip -cf ../out.zip *", 8, kDataDescriptor},
    {"bsdtar_store", "bsdtar --format zip --options zip:compression=store -cf ../out.zip *", 0,
     kDataDescriptor},
    {"python_stored", "python3 ../pack.py 0 ../out.zip", 0},
    {"python_deflate", "python3 ../pack.py 8 ../out.zip", 8},
    {"python_bzip2", "python3 ../pack.py 12 ../out.zip", 12},
    {"python_lzma", "python3 ../pack.py 14 ../out.zip", 14, kLzmaEndMarker},
    // Written to a pipe, zipfile cannot seek back and puts the sizes in data descriptors.
    {"python_streamed", "python3 ../pack.py 8 - | cat > ../out.zip", 8, kDataDescriptor},
};

// Walks the current folder with file names sorted in each folder and stores each file under its
// relative path; argv[1] is the method, and argv[2] is the target file, or "-" for standard
// output.
constexpr std::string_view kPackScript = R"(import os, sys, zipfile
method = int(sys.argv[1])
target = sys.stdout.buffer if sys.argv[2] == '-' else sys.argv[2]
with zipfile.ZipFile(target, 'w', compression=method) as z:
    for root, dirs, files in os.walk('.'):
        for name in sorted(files):
            path = os.path.join(root, name)
            z.write(path, os.path.relpath(path, '.'))
)";

/// The input files, by the name an archive gives them.
std::map<std::string, std::string> input_files() {
    // A large text-like file, incompressible noise, an empty file and a file inside a subfolder.
    return {{"text.txt", sample_bytes(300'000, 1, true)},
            {"noise.bin", sample_bytes(70'000, 2, false)},
            {"empty.txt", ""},
            {"sub/B.dll", sample_bytes(5'000, 3, true)}};
}

class ToolArchives : public ::testing::TestWithParam<ToolCase> {
  protected:
    void SetUp() override {
        // The files go under in/ so the commands' "../out.zip" lands in the temp root beside
        // pack.py.
        for (const auto& [name, bytes] : input_files()) {
            write_file(dir_ / "in" / name, bytes);
        }
        write_file(dir_ / "pack.py", kPackScript);
    }
    TempDir dir_;
};

TEST_P(ToolArchives, EveryEntryReadsBackWithItsMethod) {
    const ToolCase& c = GetParam();
    // Stops the test when the tool exits nonzero, since run's own assertion only returns from run.
    ASSERT_NO_FATAL_FAILURE(run(dir_ / "in", c.command));
    auto archive = open_path(dir_ / "out.zip");
    ASSERT_TRUE(archive) << archive.error();

    const auto files = input_files();
    std::size_t matched = 0;
    for (std::size_t i = 0; i < archive->size(); ++i) {
        const EntryInfo& info = archive->info(i);
        std::string name = info.name;
        // Names written with a leading "./" are compared without it.
        if (name.starts_with("./")) {
            name.erase(0, 2);
        }
        auto content = read_entry(*archive, i);
        ASSERT_TRUE(content) << name << ": " << content.error();
        // Entries ending in "/" are folder entries, which must read as empty and are not counted
        // as files.
        if (name.ends_with('/')) {
            EXPECT_EQ(*content, "") << name;
            continue;
        }
        // Every file entry must name an input file and hold its exact bytes.
        ASSERT_TRUE(files.contains(name)) << "unexpected entry " << name;
        EXPECT_EQ(*content, files.at(name)) << name;
        ++matched;
        if (name == "text.txt") {
            EXPECT_EQ(info.method, c.text_method);
            // The mask passes when all required bits are set, e.g. flags 0x0009 with
            // kDataDescriptor gives 0x0008 == 0x0008.
            EXPECT_EQ(info.flags & c.text_flags, c.text_flags);
        }
    }
    // matched counts only file entries, so equality means there are as many file entries as input
    // files.
    EXPECT_EQ(matched, files.size());
}

// Names each instance by its label, e.g.
// Tools/ToolArchives.EveryEntryReadsBackWithItsMethod/zip_deflate.
INSTANTIATE_TEST_SUITE_P(Tools, ToolArchives, ::testing::ValuesIn(kToolCases),
                         [](const auto& test) { return std::string(test.param.label); });

/// Zstandard and XZ entries: no tool at hand writes them into a ZIP, so the `zstd` and
/// `xz` tools' output is packed by hand.
TEST(HandPackedToolOutput, ZstdAndXzEntriesReadBack) {
    TempDir dir;
    const std::string content = sample_bytes(200'000, 4, true);
    write_file(dir / "content", content);
    // The zstd and xz outputs are raw streams that become entry data in the hand-built archive.
    ASSERT_NO_FATAL_FAILURE(run(dir.path(), "zstd -q -19 -c content > content.zst"));
    ASSERT_NO_FATAL_FAILURE(run(dir.path(), "xz -c content > content.xz"));
    // Each entry carries the CRC and size of the uncompressed content, while data holds the
    // compressed stream as the tool wrote it.
    const HandArchive hand{.entries = {
                               {.name = "a.zst",
                                .data = read_file(dir / "content.zst"),
                                .method = 93,
                                .crc = crc_of(content),
                                .size = content.size()},
                               {.name = "b.xz",
                                .data = read_file(dir / "content.xz"),
                                .method = 95,
                                .crc = crc_of(content),
                                .size = content.size()},
                           }};
    auto archive = open_bytes(build_archive(hand).bytes);
    ASSERT_TRUE(archive) << archive.error();
    for (std::size_t i = 0; i < 2; ++i) {
        // Pieces of 1000 bytes force many small reads through each decoder.
        auto read = read_entry(*archive, i, 1000);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, content);
    }
}

// One way of wrapping plain.zip: a prefix, a comment or trailing bytes.
struct WrappedCase {
    const char* label;
    const char* command;  ///< run in the folder holding plain.zip and stub; writes out.zip
};

// The signature cases place end-record signature bytes inside the comment or after the archive,
// where the reader must not take them for the real end record.
const WrappedCase kWrappedCases[] = {
    {"self_extractor_prefix", "cat stub plain.zip > out.zip"},
    {"self_extractor_adjusted", "cat stub plain.zip > out.zip && zip -q -A out.zip"},
    {"comment", "cp plain.zip out.zip && printf 'package v2.1' | zip -q -z out.zip"},
    {"comment_holding_end_signature",
     "python3 -c \"import zipfile; z = zipfile.ZipFile('plain.zip', 'a'); "
     "z.comment = b'x PK\\x05\\x06 fake end'; z.close()\" && cp plain.zip out.zip"},
    {"trailing_bytes_with_end_signature",
     "cat plain.zip stub > out.zip && printf 'PK\\005\\006junk' >> out.zip"},
};

void PrintTo(const WrappedCase& c, std::ostream* out) { *out << c.label; }

class WrappedArchives : public ::testing::TestWithParam<WrappedCase> {};

// Whatever wraps it, the result must list the single entry A.ex5 and give back its original
// content.
TEST_P(WrappedArchives, ReadLikeThePlainArchive) {
    TempDir dir;
    const std::string content = sample_bytes(40'000, 5, true);
    write_file(dir / "in" / "A.ex5", content);
    write_file(dir / "stub", sample_bytes(5'000, 6, false));
    // plain.zip is written to the temp root, beside stub, where the wrapping command runs.
    ASSERT_NO_FATAL_FAILURE(run(dir / "in", "zip -q ../plain.zip A.ex5"));
    ASSERT_NO_FATAL_FAILURE(run(dir.path(), GetParam().command));

    auto archive = open_path(dir / "out.zip");
    ASSERT_TRUE(archive) << archive.error();
    ASSERT_EQ(archive->size(), 1U);
    EXPECT_EQ(archive->info(0).name, "A.ex5");
    auto read = read_entry(*archive, 0);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, content);
}

INSTANTIATE_TEST_SUITE_P(Tools, WrappedArchives, ::testing::ValuesIn(kWrappedCases),
                         [](const auto& test) { return std::string(test.param.label); });

// Both archives must open and list, since only reading an entry needs the password; by_index must
// then refuse with the exact message.
TEST(EncryptedByTools, RefusedWithoutPassword) {
    TempDir dir;
    write_file(dir / "in" / "readme.txt", "secret");
    ASSERT_NO_FATAL_FAILURE(run(dir / "in", "zip -q -P pw ../zipcrypto.zip readme.txt"));
    ASSERT_NO_FATAL_FAILURE(run(dir / "in", "7zz a -tzip -ppw -mem=AES256 ../aes.zip readme.txt"));
    // One archive comes from zip's -P and one from 7zz's AES option, and both are refused with the
    // same text.
    for (const char* name : {"zipcrypto.zip", "aes.zip"}) {
        auto archive = open_path(dir / name);
        ASSERT_TRUE(archive) << archive.error();
        auto entry = archive->by_index(0);
        ASSERT_FALSE(entry) << name;
        EXPECT_EQ(entry.error(), "unsupported Zip archive: Password required to decrypt file");
    }
}

TEST(UnsupportedByTools, PpmdEntryIsRefused) {
    TempDir dir;
    write_file(dir / "in" / "A.ex5", sample_bytes(10'000, 7, true));
    ASSERT_NO_FATAL_FAILURE(run(dir / "in", "7zz a -tzip -mm=PPMd ../ppmd.zip A.ex5"));
    auto archive = open_path(dir / "ppmd.zip");
    ASSERT_TRUE(archive) << archive.error();
    // Checking the recorded method first shows that the refusal below is about that method, not
    // about an unreadable archive.
    ASSERT_EQ(archive->info(0).method, 98);
    auto entry = archive->by_index(0);
    ASSERT_FALSE(entry);
    EXPECT_EQ(entry.error(), "unsupported Zip archive: Compression method not supported");
}

}  // namespace
}  // namespace vellomark::zip::test
