// download_and_install_ea on the Windows layer, over packages made by tools on the Linux side
// (tests/windows/make_fixtures.py): every method, the hostile names, and the Windows refusals.
#include "package/install_ea.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "win_fixture.h"

namespace vellomark::package {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using vellomark::testing::HeldOpen;
using vellomark::testing::narrow;
using vellomark::testing::TempFolder;
using vellomark::testing::wide;

/// The content every fixture gives bin/A.ex5 (make_fixtures.py's A_EX5).
std::string a_ex5() {
    std::string out;
    char line[64];
    for (int i = 0; i < 2000; ++i) {
        // Each formatted line is 36 characters, well inside the 64-byte buffer, so none is cut
        // short and the whole content is 2000 × 36 = 72,000 bytes.
        std::snprintf(line, sizeof line, "ea line %05d of the expert advisor\n", i);
        out += line;
    }
    return out;
}

std::string slurp(const std::string& path) {
    // The path goes through wide() so names outside the current code page still open, and binary
    // mode keeps every byte as written.
    std::ifstream in(fs::path(wide(path)), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string error_of(const std::expected<std::string, std::string>& result) {
    // Both outcomes become one string so a single EXPECT_EQ can compare an error text, and an
    // unexpected success shows as "succeeded: " plus its message instead of failing on error().
    return result ? "succeeded: " + *result : result.error();
}

/// The folder of fixture packages, which scripts/test-windows names in VELLOMARK_FIXTURES.
std::wstring fixture_folder() {
    wchar_t buffer[MAX_PATH + 1];
    // When the value fits, n counts its characters without the NUL; a larger n is the size the
    // value needs, so an unset or over-long variable yields an empty folder, which SetUp treats as
    // no fixtures.
    const DWORD n = ::GetEnvironmentVariableW(L"VELLOMARK_FIXTURES", buffer, MAX_PATH + 1);
    return n > 0 && n <= MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

// Each test gets its own TempFolder: the terminal lives under T, and the installer's cache lives
// under tmp, which SetUp hands over through env_.temp_folder.
class InstallEa : public ::testing::Test {
  protected:
    void SetUp() override {
        if (fixture_folder().empty()) GTEST_SKIP() << "VELLOMARK_FIXTURES is not set";
        // Pointing the installer's temporary folder at tmp is what makes it look in
        // tmp\vellomark-manager, where place() puts packages.
        env_.temp_folder = temp_.folder("tmp");
    }

    std::string terminal() const { return temp_.at("T"); }
    std::string experts() const { return temp_.at("T\\MQL5\\Experts"); }
    std::string expert(std::string_view name) const { return experts() + "\\" + std::string(name); }

    /// Puts the fixture in the cache as the package of `version`, so no download happens.
    void place(std::string_view fixture, std::string_view version = "1") {
        // The cached name carries the version, e.g. Vellomark-MT5-EA_v1.zip for the default, so
        // each test passes the same version to place() and install().
        const std::string folder = temp_.folder("tmp\\vellomark-manager");
        const std::wstring from = fixture_folder() + L"\\" + wide(fixture);
        const std::wstring to =
            wide(folder + "\\Vellomark-MT5-EA_v" + std::string(version) + ".zip");
        // FALSE lets the copy overwrite a package already cached under that name.
        ASSERT_TRUE(::CopyFileW(from.c_str(), to.c_str(), FALSE)) << narrow(from);
    }
    std::expected<std::string, std::string> install(std::string_view version = "1") {
        return download_and_install_ea(env_, terminal(), "http://127.0.0.1:9/pkg.zip", version);
    }
    // Names come back through narrow() as UTF-8 so they compare directly with the UTF-8
    // expectations in the cases below.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(fs::path(wide(experts())))) {
            names.push_back(narrow(e.path().filename().wstring()));
        }
        return names;
    }

    TempFolder temp_;
    CommandEnv env_;
};

// The parameter is a fixture file name; each value below runs the same install over one
// compression method or packing tool.
class InstallMethod : public InstallEa, public ::testing::WithParamInterface<const char*> {};

TEST_P(InstallMethod, WritesTheEaFromEveryMethod) {
    place(GetParam());
    EXPECT_EQ(install(), "Installed v1: A.ex5");
    EXPECT_THAT(listing(), ElementsAre("A.ex5"));
    // The comparison sits inside EXPECT_TRUE so a mismatch prints one short message instead of two
    // 72,000-byte strings.
    EXPECT_TRUE(slurp(expert("A.ex5")) == a_ex5()) << "content of A.ex5 differs";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, InstallMethod,
                         ::testing::Values("method-stored.zip", "method-deflate.zip",
                                           "method-bzip2.zip", "method-deflate64.zip",
                                           "method-lzma.zip", "method-python-lzma.zip",
                                           "method-xz.zip", "method-zstd.zip",
                                           "method-bsdtar.zip"));

// answer is the installer's whole success text; files are the names expected in Experts
// afterwards.
struct NameCase {
    const char* fixture;
    const char* answer;
    std::vector<std::string> files;
};

// In names-twice the answer names A.ex5 once per entry while Experts holds a single file, since
// the later entry replaces the earlier one.
const NameCase kNameCases[] = {
    {"names-layout.zip", "Installed v1: A.ex5, B.dll", {"A.ex5", "B.dll"}},
    {"names-case.zip", "Installed v1: .ex5", {".ex5"}},
    // Roots, drive letters, device, verbatim and network prefixes in either separator.
    {"names-hostile.zip", "Installed v1: B.dll", {"B.dll"}},
    {"names-relative.zip", "Installed v1: A.ex5, B.dll", {"A.ex5", "B.dll"}},
    {"names-backslash.zip", "Installed v1: A.ex5", {"A.ex5"}},
    {"names-folder-entry.zip", "Installed v1: F.ex5", {"F.ex5"}},
    {"names-twice.zip", "Installed v1: A.ex5, A.ex5", {"A.ex5"}},
    {"names-unicode.zip",
     "Installed v1: \xC3\x9Cn\xC3\xAF"
     "c\xC3\xB6"
     "d\xC3\xA9 \xE2\x82\xAC.ex5",
     {"\xC3\x9Cn\xC3\xAF"
      "c\xC3\xB6"
      "d\xC3\xA9 \xE2\x82\xAC.ex5"}},
};

class InstallNames : public InstallEa, public ::testing::WithParamInterface<NameCase> {};

// Whatever folders an entry's name holds, only its last component may appear, and only inside
// Experts.
TEST_P(InstallNames, OnlyTheLastComponentLandsInExperts) {
    const NameCase& c = GetParam();
    place(c.fixture);
    EXPECT_EQ(install(), c.answer);
    EXPECT_THAT(listing(), ElementsAreArray(c.files));
    // Nothing escaped the Experts folder, not even onto drive C: of this prefix.
    for (const std::string& outside :
         {temp_.at("A.ex5"), temp_.at("T\\A.ex5"), temp_.at("T\\MQL5\\A.ex5"),
          std::string("C:\\A.ex5"), std::string("C:\\B.dll")}) {
        EXPECT_FALSE(vellomark::testing::exists_no_follow(outside)) << outside;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, InstallNames, ::testing::ValuesIn(kNameCases));

TEST_F(InstallEa, LaterEntryOfTheSameNameWins) {
    place("names-twice.zip");
    // ASSERT so the content check runs only after the install reported success.
    ASSERT_EQ(install(), "Installed v1: A.ex5, A.ex5");
    EXPECT_EQ(slurp(expert("A.ex5")), "second");
}

TEST_F(InstallEa, FolderEntryGivesAnEmptyFile) {
    place("names-folder-entry.zip");
    ASSERT_EQ(install(), "Installed v1: F.ex5");
    EXPECT_EQ(slurp(expert("F.ex5")), "");
}

struct RefusedCase {
    const char* fixture;
    const char* error;
};

class InstallRefused : public InstallEa, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(InstallRefused, StopsWithTheReadersText) {
    place(GetParam().fixture);
    EXPECT_EQ(error_of(install()), GetParam().error);
    EXPECT_THAT(listing(), IsEmpty());
    // A package the reader refuses leaves the cache, to be downloaded again; one it opens stays.
    const bool refused = std::string_view(GetParam().error).starts_with("Failed to read ZIP: ");
    EXPECT_EQ(vellomark::testing::exists_no_follow(
                  temp_.at("tmp\\vellomark-manager\\Vellomark-MT5-EA_v1.zip")),
              !refused);
}

// The ZipCrypto and AES fixtures expect the same text, so these cases show that either encryption
// is refused, not which one was met.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, InstallRefused,
    ::testing::Values(
        RefusedCase{"refused-zipcrypto.zip",
                    "Failed to read entry: unsupported Zip archive: Password required to "
                    "decrypt file"},
        RefusedCase{"refused-aes.zip",
                    "Failed to read entry: unsupported Zip archive: Password required to "
                    "decrypt file"},
        RefusedCase{"refused-ppmd.zip",
                    "Failed to read entry: unsupported Zip archive: Compression method not "
                    "supported"},
        RefusedCase{"refused-empty.zip",
                    "Failed to read ZIP: invalid Zip archive: Could not find EOCD"},
        RefusedCase{"refused-html.zip",
                    "Failed to read ZIP: invalid Zip archive: Could not find EOCD"},
        RefusedCase{"names-none.zip", "No EA files found in ZIP"}));

TEST_F(InstallEa, ChecksumFailureKeepsTheEarlierFile) {
    temp_.file("T\\MQL5\\Experts\\A.ex5", "working version");
    place("refused-crc.zip");
    // The bad checksum is met during extraction, and the existing A.ex5 keeps its content, so a
    // damaged entry never takes the earlier file's place.
    EXPECT_EQ(error_of(install()), "Failed to extract A.ex5: Invalid checksum");
    EXPECT_EQ(slurp(expert("A.ex5")), "working version");
    EXPECT_THAT(listing(), ElementsAre("A.ex5"));
}

TEST_F(InstallEa, ReplacesAnEarlierFile) {
    temp_.file("T\\MQL5\\Experts\\A.ex5", "old");
    place("method-deflate.zip", "Unknown");
    // The version string goes unchanged into both the cached package name and the message, giving
    // "Installed vUnknown".
    EXPECT_EQ(install("Unknown"), "Installed vUnknown: A.ex5");
    EXPECT_TRUE(slurp(expert("A.ex5")) == a_ex5());
    EXPECT_THAT(listing(), ElementsAre("A.ex5"));
}

// A running terminal holds its EA open: without sharing, or sharing reading and writing but not
// deletion, which the rename over it needs. Either is found before anything is unpacked and
// fails with the system's sharing-violation text; the target keeps what it held. (A read-only
// file or a folder of that name cannot be replaced either: below.)
TEST_F(InstallEa, HeldOpenTargetIsRefusedBeforeUnpacking) {
    struct Holder {
        DWORD access;
        DWORD share;
    };
    // The first holder shares nothing; the second shares reading and writing but not deletion, the
    // two refusals described above.
    const Holder holders[] = {
        {GENERIC_READ, 0},
        {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE},
    };
    const std::string held = temp_.file("T\\MQL5\\Experts\\A.ex5", "running");
    place("names-layout.zip");
    for (const Holder& h : holders) {
        std::string error;
        {
            // The handle closes at the inner brace, before the checks, so slurp can read the file
            // even after the unshared holder and the next holder starts from a free file.
            const HeldOpen open(held, h.access, h.share);
            error = error_of(install());
        }
        EXPECT_EQ(error, "Failed to create A.ex5: " +
                             platform::os_error_text(static_cast<int>(ERROR_SHARING_VIOLATION)))
            << h.share;
        EXPECT_EQ(slurp(held), "running");
        EXPECT_THAT(listing(), ElementsAre("A.ex5"));
    }
}

TEST_F(InstallEa, FolderInTheTargetsPlaceIsRefused) {
    // A folder carrying the target's name is refused with access denied and stays a folder.
    temp_.folder("T\\MQL5\\Experts\\A.ex5");
    place("method-stored.zip");
    EXPECT_EQ(error_of(install()),
              "Failed to create A.ex5: " +
                  platform::os_error_text(static_cast<int>(ERROR_ACCESS_DENIED)));
    EXPECT_TRUE(fs::is_directory(fs::path(wide(expert("A.ex5")))));
    EXPECT_THAT(listing(), ElementsAre("A.ex5"));
}

TEST_F(InstallEa, ReadOnlyTargetIsRefusedWithTheAccessText) {
    // Wine keeps the read-only attribute as the Unix file's permissions, which root passes.
    if (vellomark::testing::running_under_wine() && vellomark::testing::running_as_unix_root()) {
        GTEST_SKIP() << "under Wine as root, read-only files can be written";
    }
    // The read-only attribute is set when the file is made, so the installer meets it on its first
    // attempt to replace the file.
    const std::string target =
        temp_.file("T\\MQL5\\Experts\\A.ex5", "locked", FILE_ATTRIBUTE_READONLY);
    place("method-stored.zip");
    EXPECT_EQ(error_of(install()),
              "Failed to create A.ex5: " +
                  platform::os_error_text(static_cast<int>(ERROR_ACCESS_DENIED)));
    EXPECT_EQ(slurp(target), "locked");
    EXPECT_THAT(listing(), ElementsAre("A.ex5"));
}

TEST_F(InstallEa, ExpertsPathThatIsAFile) {
    temp_.file("T\\MQL5\\Experts", "not a folder");
    // An Experts path that is a file blocks nothing until a file must be written: names-none fails
    // on its content first, and only method-stored then fails creating A.ex5, whose system text is
    // not pinned.
    place("names-none.zip", "none");
    EXPECT_EQ(error_of(install("none")), "No EA files found in ZIP");
    place("method-stored.zip");
    EXPECT_THAT(error_of(install()), ::testing::StartsWith("Failed to create A.ex5: "));
    EXPECT_EQ(slurp(experts()), "not a folder");
}

// Wine holds no path to 260 units, so this shows that long terminal and cache paths reach
// their files; on Windows it is the verbatim forms of the platform layer that let them.
TEST_F(InstallEa, TerminalAndCacheFoldersLongerThan260) {
    // Each appended segment is 24 characters, and the loop stops only past 270, so every path
    // built from deep exceeds 260.
    std::string deep = temp_.at("deep");
    while (deep.size() <= 270) deep += "\\a folder of a long path";
    const std::string terminal = deep + "\\Terminal";
    env_.temp_folder = deep + "\\Temp";
    const std::string cache = deep + "\\Temp\\vellomark-manager";
    ASSERT_TRUE(platform::create_folders(cache));
    const std::wstring from = fixture_folder() + L"\\names-layout.zip";
    // The test's own copy into the deep cache is given the verbatim prefix for the same length
    // reason.
    const std::wstring to = L"\\\\?\\" + wide(cache) + L"\\Vellomark-MT5-EA_v1.zip";
    ASSERT_TRUE(::CopyFileW(from.c_str(), to.c_str(), FALSE));
    // The installer is called directly because the terminal here is the deep path, not the one
    // install() uses.
    EXPECT_EQ(error_of(download_and_install_ea(env_, terminal, "http://127.0.0.1:9/pkg.zip", "1")),
              "succeeded: Installed v1: A.ex5, B.dll");
    EXPECT_EQ(platform::read_whole_file(terminal + "\\MQL5\\Experts\\A.ex5"), a_ex5());
}

TEST_F(InstallEa, TerminalFolderIsCreated) {
    // SetUp never makes T, so the whole chain down to Experts has to come from the install itself.
    place("method-stored.zip");
    EXPECT_EQ(install(), "Installed v1: A.ex5");
    EXPECT_TRUE(fs::is_directory(fs::path(wide(experts()))));
}

}  // namespace
}  // namespace vellomark::package
