// The installer under faults: a disk that fills during the extraction, a target held open, locked
// or in a folder that refuses new files, and ZIP bombs (entries that inflate far beyond their
// recorded size). After each, the Experts folder holds exactly what it held before: no entry of
// the failed installation, whole or partial.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "package/install_ea.h"
#include "platform/fs.h"
#include "platform/support/child_run.h"
#include "platform/support/temp_folder.h"
#include "support/fault_fixtures.h"
#include "zip/zip_archive.h"

namespace vellomark::package {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using vellomark::testing::Immutable;
using vellomark::testing::run_in_child;
using vellomark::testing::SmallDisk;
using vellomark::testing::TempFolder;

std::string noise(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1664525 + 1013904223;
        c = static_cast<char>(seed >> 24U);
    }
    return bytes;
}

/// Runs a python program; its standard output, or a failure of the test.
std::string python(const TempFolder& temp, const std::string& program) {
    const std::string script = temp.file("make.py", program);
    const std::string out = temp.at("make.out");
    const int status = std::system(("python3 '" + script + "' > '" + out + "'").c_str());
    EXPECT_EQ(status, 0) << program;
    return platform::read_whole_file(out).value_or("");
}

/// Every name in `folder` with its size.
std::vector<std::string> listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string() + " " +
                        std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
    }
    std::ranges::sort(names);
    return names;
}

/// A terminal folder, and a package placed in the cache under version "1" (no download).
class Faults : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(cached().parent_path()); }

    std::string terminal() const { return temp_.at("terminal"); }
    std::string experts() const { return temp_.at("terminal/MQL5/Experts"); }
    fs::path cached() const {
        return fs::path(temp_.at("tmp")) / "vellomark-manager" / "Vellomark-MT5-EA_v1.zip";
    }
    /// The package holds the given entries, each deflated, in this order.
    void place(const std::vector<std::pair<std::string, std::string>>& entries) {
        std::string program = "import zipfile\nwith zipfile.ZipFile(r'" + cached().string() +
                              "', 'w', zipfile.ZIP_DEFLATED) as z:\n";
        for (const auto& [name, content] : entries) {
            const std::string file = temp_.file("content/" + name, content);
            program += "    z.write(r'" + file + "', '" + name + "')\n";
        }
        python(temp_, program);
    }
    std::expected<std::string, std::string> install() {
        return download_and_install_ea(env_, terminal(), "http://127.0.0.1:9/pkg.zip", "1");
    }

    TempFolder temp_;
    CommandEnv env_{.temp_folder = temp_.at("tmp")};
};

const std::string kOldLibrary = "old library, whole";

// The disk fills while B.dll is written: A.ex5 before it is not put in place, the B.dll of the
// earlier installation is left as it was, nothing partial stays and C.ex5 after it is not started.
TEST_F(Faults, DiskThatFillsDuringTheExtraction) {
    SmallDisk disk(terminal());
    if (!disk.why_not().empty()) GTEST_SKIP() << "no small tmpfs (mount: " << disk.why_not() << ")";
    temp_.file("terminal/MQL5/Experts/B.dll", kOldLibrary);
    place({{"A.ex5", noise(20'000, 1)}, {"B.dll", noise(100'000, 2)}, {"C.ex5", "c"}});

    EXPECT_EQ(install().error(), "Failed to extract B.dll: No space left on device (os error 28)");
    EXPECT_THAT(listing(experts()), ElementsAre("B.dll 18"));
    EXPECT_EQ(platform::read_whole_file(experts() + "/B.dll"), kOldLibrary);
}

// The same without mount rights: files may grow to 5000 bytes at most.
TEST_F(Faults, WriteThatFailsBesideTheTarget) {
    temp_.file("terminal/MQL5/Experts/B.dll", kOldLibrary);
    place({{"A.ex5", "a"}, {"B.dll", noise(10'000, 3)}});

    const std::string seen = run_in_child({.file_size_limit = 5000}, [&] {
        auto answer = install();
        return answer ? *answer : answer.error();
    });
    EXPECT_EQ(seen, "Failed to extract B.dll: File too large (os error 27)");
    EXPECT_THAT(listing(experts()), ElementsAre("B.dll 18"));
    EXPECT_EQ(platform::read_whole_file(experts() + "/B.dll"), kOldLibrary);
}

// A terminal that runs the EA holds its file open: the file is replaced whole under its name,
// and the one still open reads the earlier version whole.
TEST_F(Faults, TargetHeldOpen) {
    const std::string old_ea = noise(30'000, 4);
    const std::string new_ea = noise(40'000, 5);
    temp_.file("terminal/MQL5/Experts/A.ex5", old_ea);
    std::ifstream held(experts() + "/A.ex5", std::ios::binary);
    ASSERT_TRUE(held);
    place({{"A.ex5", new_ea}});

    EXPECT_EQ(install(), "Installed v1: A.ex5");
    EXPECT_EQ(platform::read_whole_file(experts() + "/A.ex5"), new_ea);
    const std::string seen{std::istreambuf_iterator<char>(held), {}};
    EXPECT_EQ(seen, old_ea);
    EXPECT_THAT(listing(experts()), ElementsAre("A.ex5 40000"));
}

// A target that cannot be replaced (the POSIX stand-in for a file held open without sharing):
// the earlier version stays whole and nothing partial is left.
TEST_F(Faults, TargetThatCannotBeReplaced) {
    temp_.file("terminal/MQL5/Experts/A.ex5", "old ea");
    place({{"B.dll", "new library"}, {"A.ex5", noise(5000, 6)}});
    Immutable lock(experts() + "/A.ex5");
    if (!lock.done()) GTEST_SKIP() << "cannot make a file immutable here (needs root)";

    EXPECT_EQ(install().error(), "Failed to create A.ex5: Operation not permitted (os error 1)");
    EXPECT_THAT(listing(experts()), ElementsAre("A.ex5 6"));
    EXPECT_EQ(platform::read_whole_file(experts() + "/A.ex5"), "old ea");
}

// An Experts folder that takes no new file: nothing is written into it and what it held stays.
TEST_F(Faults, ExpertsFolderThatRefusesNewFiles) {
    temp_.file("terminal/MQL5/Experts/A.ex5", "old ea");
    place({{"A.ex5", "new ea"}});
    std::string expected;
    std::optional<Immutable> lock;
    if (::geteuid() == 0) {
        lock.emplace(experts());
        if (!lock->done()) GTEST_SKIP() << "cannot make a folder immutable here";
        expected = "Failed to create A.ex5: Operation not permitted (os error 1)";
    } else {
        fs::permissions(experts(), fs::perms::owner_read | fs::perms::owner_exec);
        expected = "Failed to create A.ex5: Permission denied (os error 13)";
    }
    EXPECT_EQ(install().error(), expected);
    lock.reset();
    fs::permissions(experts(), fs::perms::owner_all);
    EXPECT_THAT(listing(experts()), ElementsAre("A.ex5 6"));
}

struct BombCase {
    const char* method;
    /// Python that writes the archive "bomb.zip" (in the current folder) from `content`.
    const char* writer;
    /// Where the content would run past the recorded size: the CRC-32 check, or for LZMA, whose
    /// decoder is told the size, the decoder itself.
    const char* error = "Invalid checksum";
};
void PrintTo(const BombCase& c, std::ostream* out) { *out << c.method; }

// Each bomb holds "A.dll" and then "B.ex5": 4 MiB of zeros whose directory records 1000 bytes
// with the CRC-32 of those 1000, as a bomb would to pass a size check.
const BombCase kBombs[] = {
    {"stored", "zipfile.ZipFile('bomb.zip', 'w', zipfile.ZIP_STORED)"},
    {"deflate", "zipfile.ZipFile('bomb.zip', 'w', zipfile.ZIP_DEFLATED)"},
    {"bzip2", "zipfile.ZipFile('bomb.zip', 'w', zipfile.ZIP_BZIP2)"},
    {"lzma", "zipfile.ZipFile('bomb.zip', 'w', zipfile.ZIP_LZMA)", "lzma data error"},
    {"deflate64", "seven_zip('Deflate64')"},
    {"xz", "seven_zip('XZ')"},
};

constexpr const char* kBombMaker = R"(import os, struct, subprocess, zipfile, zlib
content = bytes(4 << 20)
def seven_zip(method):
    os.makedirs('in', exist_ok=True)
    for name, data in (('A.dll', b'lib'), ('B.ex5', content)):
        with open(os.path.join('in', name), 'wb') as f:
            f.write(data)
    subprocess.run(['7zz', 'a', '-tzip', '-mm=' + method, '../bomb.zip', 'A.dll', 'B.ex5'],
                   cwd='in', check=True, stdout=subprocess.DEVNULL)
    return None
archive = WRITER
if archive is not None:
    with archive as z:
        z.writestr('A.dll', b'lib')
        z.writestr('B.ex5', content)
data = bytearray(open('bomb.zip', 'rb').read())
crc = zlib.crc32(content[:1000])
at = data.find(b'PK\x01\x02')
while at >= 0:
    name_length, extra_length, comment_length = struct.unpack_from('<HHH', data, at + 28)
    if data[at + 46:at + 46 + name_length] == b'B.ex5':
        struct.pack_into('<I', data, at + 16, crc)
        struct.pack_into('<I', data, at + 24, 1000)
        local = struct.unpack_from('<I', data, at + 42)[0]
        struct.pack_into('<I', data, local + 14, crc)
        struct.pack_into('<I', data, local + 22, 1000)
    at = data.find(b'PK\x01\x02', at + 46 + name_length + extra_length + comment_length)
open(TARGET, 'wb').write(data)
)";

class ZipBomb : public Faults, public ::testing::WithParamInterface<BombCase> {};

TEST_P(ZipBomb, StopsAtTheRecordedSizeAndLeavesNothing) {
    std::string program = kBombMaker;
    program.replace(program.find("WRITER"), 6, GetParam().writer);
    program.replace(program.find("TARGET"), 6, "r'" + cached().string() + "'");
    const auto here = fs::current_path();
    fs::current_path(temp_.path());
    python(temp_, program);
    fs::current_path(here);

    // The reader gives no more than the 1000 recorded bytes, then refuses to go on.
    auto file = platform::open_for_reading(cached().string());
    ASSERT_TRUE(file) << file.error();
    struct Source final : zip::RandomAccessSource {
        std::unique_ptr<platform::ReadableFile> file;
        std::expected<std::uint64_t, std::string> size() override { return file->size(); }
        std::expected<std::size_t, std::string> read_at(std::uint64_t at,
                                                        std::span<std::byte> out) override {
            return file->read_at(at, out);
        }
    };
    auto source = std::make_unique<Source>();
    source->file = std::move(*file);
    auto archive = zip::ZipArchive::open(std::move(source));
    ASSERT_TRUE(archive) << archive.error();
    ASSERT_EQ(archive->info(1).name, "B.ex5");
    auto entry = archive->by_index(1);
    ASSERT_TRUE(entry) << entry.error();
    std::array<std::byte, 8192> piece{};
    std::size_t given = 0;
    std::expected<std::size_t, std::string> n;
    while ((n = entry->read(piece)) && *n > 0) given += *n;
    EXPECT_LE(given, 1000u);
    ASSERT_FALSE(n);
    EXPECT_EQ(n.error(), GetParam().error);

    temp_.file("terminal/MQL5/Experts/B.ex5", "old ea");
    EXPECT_EQ(install().error(), std::string("Failed to extract B.ex5: ") + GetParam().error);
    EXPECT_THAT(listing(experts()), ElementsAre("B.ex5 6"));
}

INSTANTIATE_TEST_SUITE_P(Methods, ZipBomb, ::testing::ValuesIn(kBombs),
                         [](const auto& test) { return std::string(test.param.method); });

}  // namespace
}  // namespace vellomark::package
