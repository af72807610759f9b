// Installing the EA files: which entries land in the Experts folder and under what name, the
// error texts, and that a failed installation leaves the folder as it was.
#include "package/install_ea.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "net/support/http_server.h"
#include "platform/support/child_run.h"

namespace vellomark::package {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Binary read of a whole file, for exact comparison with entry contents.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Creates any missing parents, then writes the bytes in binary mode, replacing an earlier file of
// the same name.
void spit(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Gives two lowercase hex digits per byte, high half first: "A" (0x41) becomes "41". The Python
// script decodes them back, so names and contents need no quoting.
std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4U];
        out += kDigits[b & 15U];
    }
    return out;
}

/// The error text, or a text that cannot match one when the call succeeded.
std::string error_of(const std::expected<std::string, std::string>& result) {
    // Prefixes a success with "succeeded: ", so an EXPECT_EQ against an error text fails and shows
    // the path that came back.
    return result ? "succeeded: " + *result : result.error();
}

struct Entry {
    std::string name;
    std::string content;
};

/// Writes a ZIP with python's zipfile, names exactly as given (ZipInfo keeps them raw, so
/// "../A.ex5", "C:A.ex5", backslashes and duplicates all go in as they are).
void python_zip(const fs::path& target, const std::vector<Entry>& entries) {
    // Each entry becomes a Python tuple of its name and content. Both are passed as hex and
    // decoded as UTF-8 text, so quotes, backslashes and colons in names reach zipfile unchanged.
    // Contents must therefore be valid UTF-8.
    std::string list;
    for (const Entry& e : entries) {
        list += "(bytes.fromhex('" + hex(e.name) + "').decode(), bytes.fromhex('" + hex(e.content) +
                "')),";
    }
    // ZipInfo takes each name as given, and each entry is deflated. Warnings are silenced because
    // zipfile warns when a name is written twice, which the duplicate cases need.
    const std::string script =
        "import warnings, zipfile\n"
        "warnings.simplefilter('ignore')\n"
        "with zipfile.ZipFile('" +
        target.string() +
        "', 'w') as z:\n"
        "    for name, data in [" +
        list +
        "]:\n"
        "        info = zipfile.ZipInfo(name)\n"
        "        info.compress_type = zipfile.ZIP_DEFLATED\n"
        "        z.writestr(info, data)\n";
    // The script sits beside the target and is removed only after python3 exits with status 0. A
    // failing ASSERT_EQ returns from this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    const fs::path script_path = target.string() + ".py";
    spit(script_path, script);
    ASSERT_EQ(std::system(("python3 '" + script_path.string() + "'").c_str()), 0);
    fs::remove(script_path);
}

void shell(const fs::path& folder, const std::string& command) {
    // Runs the command inside folder with all its output discarded. The braces make the
    // redirection cover every part of the command, and a non-zero exit fails the test.
    const std::string line = "cd '" + folder.string() + "' && { " + command + "; } >/dev/null 2>&1";
    ASSERT_EQ(std::system(line.c_str()), 0) << command;
}

// root_ holds both the cache under tmp and the terminal folder, so one remove_all clears
// everything a test made.
class InstallEa : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("vm-install-test-" + std::to_string(std::random_device{}()));
        fs::create_directories(root_ / "tmp");
        env_.temp_folder = (root_ / "tmp").string();
    }
    void TearDown() override { fs::remove_all(root_); }

    // SetUp does not create the terminal folder; the install makes it, along with MQL5/Experts, as
    // needed.
    fs::path terminal() const { return root_ / "terminal"; }
    fs::path experts() const { return terminal() / "MQL5" / "Experts"; }
    /// Where the cache keeps the package of `version`: a file there is used without download.
    fs::path cached(std::string_view version) const {
        return root_ / "tmp" / "vellomark-manager" /
               ("Vellomark-MT5-EA_v" + std::string(version) + ".zip");
    }
    // Writes the ZIP straight at the cache name, so install() finds it without any download.
    void place_package(const std::vector<Entry>& entries, std::string_view version = "1") {
        fs::create_directories(cached(version).parent_path());
        python_zip(cached(version), entries);
    }
    std::expected<std::string, std::string> install(std::string_view version = "1") {
        // The URL is used only when no package is cached for the version, so tests that place a
        // package need no server.
        return download_and_install_ea(env_, terminal().string(), "http://127.0.0.1:9/pkg.zip",
                                       version);
    }
    /// Everything in the Experts folder, so a leftover partial file shows.
    std::vector<std::string> experts_listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(experts())) {
            names.push_back(entry.path().filename().string());
        }
        std::ranges::sort(names);
        return names;
    }

    fs::path root_;
    CommandEnv env_;
};

struct NameCase {
    const char* label;
    std::vector<Entry> entries;
    const char* answer;
    std::vector<std::string> files;  ///< the Experts folder afterwards, sorted
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

// Only names ending exactly in ".ex5" or ".dll" are written, even ".ex5" alone. Names with a
// leading slash or backslash, a drive prefix at any level, or a ".." climbing above the archive
// root are skipped. A ".." that stays inside, "./" and backslash separators still reduce to the
// last component. Folder entries with a matching name become empty files. Two entries with the
// same last component are both listed but leave one file, while the same full name twice is listed
// once.
const NameCase kNameCases[] = {
    {"docs_and_bin",
     {{"docs/readme.txt", "read me"}, {"bin/A.ex5", "ea"}, {"bin/B.dll", "lib"}},
     "Installed v1: A.ex5, B.dll",
     {"A.ex5", "B.dll"}},
    {"suffix_compared_exactly",
     {{"A.EX5", "x"}, {"A.Ex5", "x"}, {"B.DLL", "x"}, {"A.ex5.bak", "x"}, {".ex5", "dot"}},
     "Installed v1: .ex5",
     {".ex5"}},
    {"unsafe_names_skipped",
     {{"../A.ex5", "x"},
      {"/A.ex5", "x"},
      {"\\A.ex5", "x"},
      {"C:/A.ex5", "x"},
      {"C:A.ex5", "x"},
      {"x/../../A.ex5", "x"},
      {"sub/C:A.ex5", "x"},
      {"ok.dll", "ok"}},
     "Installed v1: ok.dll",
     {"ok.dll"}},
    {"climbing_back_and_dots",
     {{"x/../A.ex5", "a"}, {"./B.ex5", "b"}, {"bin\\C.ex5", "c"}, {"a/..", "x"}},
     "Installed v1: A.ex5, B.ex5, C.ex5",
     {"A.ex5", "B.ex5", "C.ex5"}},
    {"folder_entries_become_empty_files",
     {{"F.ex5/", ""}, {"G.dll/", ""}, {"docs/", ""}},
     "Installed v1: F.ex5, G.dll",
     {"F.ex5", "G.dll"}},
    {"same_file_name_in_two_folders",
     {{"a/A.ex5", "first"}, {"b/A.ex5", "second"}},
     "Installed v1: A.ex5, A.ex5",
     {"A.ex5"}},
    {"duplicate_directory_names",
     {{"bin/A.ex5", "one"}, {"readme.txt", "r"}, {"bin/A.ex5", "two"}},
     "Installed v1: A.ex5",
     {"A.ex5"}},
};

class InstallNames : public InstallEa, public ::testing::WithParamInterface<NameCase> {};

// Each matching entry is written under its last path component directly in Experts, never in a
// subfolder.
TEST_P(InstallNames, WriteWhatMatchesStraightIntoExperts) {
    const NameCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(place_package(c.entries));
    auto answer = install();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, c.answer);
    EXPECT_EQ(experts_listing(), c.files);
    // Nothing lands beside the Experts folder or the terminal.
    EXPECT_FALSE(fs::exists(experts().parent_path() / "A.ex5"));
    EXPECT_FALSE(fs::exists(root_ / "A.ex5"));
}

INSTANTIATE_TEST_SUITE_P(Install, InstallNames, ::testing::ValuesIn(kNameCases),
                         [](const auto& test) { return std::string(test.param.label); });

// The repeated "a/A.ex5" does not count as a third install. The answer lists A.ex5 twice, then
// B.dll, in the order entries are visited. The 100000-byte B.dll lies between the two same-named
// headers.
TEST_F(InstallEa, DuplicateHeaderIsVisitedAtTheEarlierPlace) {
    ASSERT_NO_FATAL_FAILURE(place_package({{"a/A.ex5", "first"},
                                           {"b/A.ex5", "second"},
                                           {"bin/B.dll", std::string(100'000, 'L')},
                                           {"a/A.ex5", "third"}},
                                          "2.1"));
    auto answer = install("2.1");
    ASSERT_TRUE(answer) << answer.error();
    // The second "a/A.ex5" is read in the first one's place, so "b/A.ex5" is written last.
    EXPECT_EQ(*answer, "Installed v2.1: A.ex5, A.ex5, B.dll");
    EXPECT_EQ(slurp(experts() / "A.ex5"), "second");
    EXPECT_EQ(slurp(experts() / "B.dll"), std::string(100'000, 'L'));
}

TEST_F(InstallEa, ReplacesAnEarlierInstallation) {
    // An earlier A.ex5 is replaced. The version "Unknown" is used as it stands, both in the cache
    // name and in the answer.
    spit(experts() / "A.ex5", "old version");
    ASSERT_NO_FATAL_FAILURE(place_package({{"A.ex5", "new version"}}, "Unknown"));
    EXPECT_EQ(install("Unknown"), "Installed vUnknown: A.ex5");
    EXPECT_EQ(slurp(experts() / "A.ex5"), "new version");
    EXPECT_THAT(experts_listing(), ElementsAre("A.ex5"));
}

TEST_F(InstallEa, ChecksumFailureChangesNothing) {
    spit(experts() / "A.ex5", "working version");
    ASSERT_NO_FATAL_FAILURE(place_package({{"B.dll", "lib"}, {"A.ex5", "damaged version"}}));
    std::string bytes = slurp(cached("1"));
    // rfind finds A.ex5's central directory header because it is the last one written. Offset 16
    // of that header holds the entry's CRC-32 under the ZIP format, so XOR with 0x55 changes the
    // stored checksum while the compressed data stays intact.
    const std::size_t central = bytes.rfind("PK\x01\x02");  // the last header: A.ex5
    bytes[central + 16] = static_cast<char>(bytes[central + 16] ^ 0x55);
    spit(cached("1"), bytes);

    EXPECT_EQ(error_of(install()), "Failed to extract A.ex5: Invalid checksum");
    // The working A.ex5 stays as it was.
    EXPECT_EQ(slurp(experts() / "A.ex5"), "working version");
    // B.dll, checked before it, is not put in place beside the earlier A.ex5.
    EXPECT_THAT(experts_listing(), ElementsAre("A.ex5"));
}

TEST_F(InstallEa, EncryptedEntryStopsBeforeAnythingIsPutInPlace) {
    // The archive gets two entries, A.ex5 added plain and readme.txt added with a password; this
    // needs the zip tool. readme.txt would not be installed at all, yet it stops the command and
    // nothing lands in Experts.
    spit(root_ / "in" / "A.ex5", "ea");
    spit(root_ / "in" / "readme.txt", "secret");
    fs::create_directories(cached("1").parent_path());
    ASSERT_NO_FATAL_FAILURE(shell(root_ / "in", "zip -q '" + cached("1").string() + "' A.ex5"));
    ASSERT_NO_FATAL_FAILURE(
        shell(root_ / "in", "zip -q -P pw '" + cached("1").string() + "' readme.txt"));
    EXPECT_EQ(error_of(install()),
              "Failed to read entry: unsupported Zip archive: Password required to decrypt file");
    EXPECT_THAT(experts_listing(), IsEmpty());
}

TEST_F(InstallEa, UnsupportedMethodStopsTheCommand) {
    // The entry is compressed with PPMd, a method the reader refuses; this needs the 7zz tool.
    spit(root_ / "in" / "A.ex5", std::string(5000, 'p'));
    fs::create_directories(cached("1").parent_path());
    ASSERT_NO_FATAL_FAILURE(
        shell(root_ / "in", "7zz a -tzip -mm=PPMd '" + cached("1").string() + "' A.ex5"));
    EXPECT_EQ(error_of(install()),
              "Failed to read entry: unsupported Zip archive: Compression method not supported");
}

// A package the reader refuses (a web page the portal answered in its place) leaves the cache
// with the same answer, so the next installation of that version downloads it again; a good
// package then stays and is installed again without a request.
TEST_F(InstallEa, APackageTheReaderRefusesLeavesTheCache) {
    // made.zip is a valid package, served after the first answer has been refused.
    const fs::path made = root_ / "made.zip";
    ASSERT_NO_FATAL_FAILURE(python_zip(made, {{"A.ex5", "ea"}}));
    test::HttpServer server;
    // The first answer is an HTML page in place of the ZIP. It is downloaded into the cache,
    // refused by the reader and removed, leaving the cache folder empty.
    server.on("/pkg.zip", test::Reply{.body = "<!doctype html><p>Service unavailable</p>"});
    const auto install_from_server = [&] {
        return download_and_install_ea(env_, terminal().string(), server.url("/pkg.zip"), "1.7.0");
    };
    EXPECT_EQ(error_of(install_from_server()),
              "Failed to read ZIP: invalid Zip archive: Could not find EOCD");
    EXPECT_FALSE(fs::exists(cached("1.7.0")));
    EXPECT_TRUE(fs::is_empty(cached("1.7.0").parent_path()));

    server.on("/pkg.zip", test::Reply{.body = slurp(made)});
    // The good package is downloaded and kept, so the next call installs it again from the cache:
    // three calls, two requests.
    EXPECT_EQ(install_from_server(), "Installed v1.7.0: A.ex5");
    EXPECT_EQ(install_from_server(), "Installed v1.7.0: A.ex5");
    EXPECT_EQ(server.hits("/pkg.zip"), 2u);
    EXPECT_EQ(slurp(cached("1.7.0")), slurp(made));

    // Placed there by hand, or cut short on the disk: the same.
    spit(cached("1"), "");
    // An empty file at the cache name fails the same way and is removed too. The A.ex5 installed
    // earlier stays.
    EXPECT_EQ(error_of(install()), "Failed to read ZIP: invalid Zip archive: Could not find EOCD");
    EXPECT_FALSE(fs::exists(cached("1")));
    EXPECT_THAT(experts_listing(), ElementsAre("A.ex5"));
}

TEST_F(InstallEa, PackageThatCannotBeOpened) {
    // The cache takes a folder at the package name as a hit, so the failure comes when the reader
    // opens it.
    fs::create_directories(cached("1"));  // a folder where the package file should be
    EXPECT_EQ(error_of(install()), "Failed to open ZIP: Is a directory (os error 21)");
}

TEST_F(InstallEa, NoMatchingEntries) {
    // An archive with no entries, and one whose names only look alike, both give the same error.
    // The Experts folder is still created and left empty.
    ASSERT_NO_FATAL_FAILURE(place_package({}, "empty"));
    EXPECT_EQ(error_of(install("empty")), "No EA files found in ZIP");
    ASSERT_NO_FATAL_FAILURE(place_package({{"readme.txt", "r"}, {"A.ex5.bak", "b"}}));
    EXPECT_EQ(error_of(install()), "No EA files found in ZIP");
    EXPECT_TRUE(fs::is_directory(experts()));
    EXPECT_THAT(experts_listing(), IsEmpty());
}

TEST_F(InstallEa, ExpertsPathThatIsAFile) {
    // A file at the Experts path does not stop an archive with nothing to install; that archive
    // still gives the no-match error. Only writing A.ex5 into it fails, and the file keeps its
    // text.
    spit(experts(), "not a folder");
    ASSERT_NO_FATAL_FAILURE(place_package({{"readme.txt", "r"}}, "none"));
    EXPECT_EQ(error_of(install("none")), "No EA files found in ZIP");
    ASSERT_NO_FATAL_FAILURE(place_package({{"A.ex5", "ea"}}));
    EXPECT_EQ(error_of(install()), "Failed to create A.ex5: Not a directory (os error 20)");
    EXPECT_EQ(slurp(experts()), "not a folder");
}

TEST_F(InstallEa, TargetThatCannotBeReplaced) {
    // A non-empty folder named A.ex5 cannot be replaced by the file, so it stays.
    spit(experts() / "A.ex5" / "inside", "a folder in the way");
    ASSERT_NO_FATAL_FAILURE(place_package({{"A.ex5", "ea"}}));
    EXPECT_EQ(error_of(install()), "Failed to create A.ex5: Is a directory (os error 21)");
    EXPECT_THAT(experts_listing(), ElementsAre("A.ex5"));
    EXPECT_TRUE(fs::is_directory(experts() / "A.ex5"));
}

// Files of the user's own beside the targets are never touched: no "<name>.partial" is written,
// followed or left, and no entry name is too long for the file written before the rename.
TEST_F(InstallEa, NamesBesideTheTargetsAreNeverTouched) {
    // 247 + 4 is 251 bytes. That is within the common 255-byte limit for a file name, but over it
    // once ".partial" (8 bytes) is appended. So the file written before the rename cannot be named
    // by adding a suffix to the target name.
    const std::string long_name = std::string(247, 'L') + ".ex5";  // 251 bytes
    // A plain file, a link to a file outside Experts and a folder sit under the ".partial" names
    // of three targets. After the install each is unchanged, and the link still points where it
    // did.
    spit(experts() / "A.ex5.partial", "the user's own file");
    spit(root_ / "victim", "the victim's bytes");
    fs::create_symlink(root_ / "victim", experts() / "B.dll.partial");
    fs::create_directories(experts() / "C.ex5.partial");
    ASSERT_NO_FATAL_FAILURE(place_package(
        {{"A.ex5", "a"}, {"B.dll", "b"}, {"C.ex5", "c"}, {"bin/" + long_name, "long"}}));

    EXPECT_EQ(install(), "Installed v1: A.ex5, B.dll, C.ex5, " + long_name);
    EXPECT_EQ(slurp(experts() / "A.ex5.partial"), "the user's own file");
    EXPECT_EQ(slurp(root_ / "victim"), "the victim's bytes");
    EXPECT_TRUE(fs::is_symlink(experts() / "B.dll.partial"));
    EXPECT_TRUE(fs::is_directory(experts() / "C.ex5.partial"));
    EXPECT_EQ(slurp(experts() / long_name), "long");
    // The listing must hold the four installed files and the three planted names, and nothing
    // else.
    auto expected = std::vector<std::string>{"A.ex5", "A.ex5.partial", "B.dll",  "B.dll.partial",
                                             "C.ex5", "C.ex5.partial", long_name};
    std::ranges::sort(expected);
    EXPECT_EQ(experts_listing(), expected);
}

// A same-named file that cannot be opened for writing stops the command before anything of its
// entry is written or read: the error is the create step's, even when the entry is damaged, and
// the earlier file stays whole. Run as the owner of the files: root would write a read-only file.
TEST_F(InstallEa, ATargetThatCannotBeOpenedForWriting) {
    struct Case {
        const char* label;
        std::function<void(const fs::path&)> make;
        const char* error;
    };
    const Case cases[] = {
        {"read-only file",
         [](const fs::path& target) {
             spit(target, "working version");
             // 0440: the owner can read the file but not write it.
             fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
         },
         "Permission denied (os error 13)"},
        {"folder", [](const fs::path& target) { fs::create_directories(target / "inside"); },
         "Is a directory (os error 21)"},
        {"link to a folder",
         [&](const fs::path& target) {
             fs::create_directories(root_ / "elsewhere");
             // A link at the target name that points to a folder fails the same way as the folder
             // itself.
             fs::create_directory_symlink(root_ / "elsewhere", target);
         },
         "Is a directory (os error 21)"},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty Experts folder.
        fs::remove_all(experts());
        fs::create_directories(experts());
        c.make(experts() / "A.ex5");
        // This is the same damaged package as in ChecksumFailureChangesNothing. An error that
        // names the create step therefore shows the target is opened before the damaged entry is
        // read.
        ASSERT_NO_FATAL_FAILURE(place_package({{"B.dll", "lib"}, {"A.ex5", "damaged version"}}));
        std::string bytes = slurp(cached("1"));
        const std::size_t central = bytes.rfind("PK\x01\x02");  // the last header: A.ex5
        bytes[central + 16] = static_cast<char>(bytes[central + 16] ^ 0x55);
        spit(cached("1"), bytes);

        // The install runs in a child with owned_tree set to root_, and its error text comes back
        // as the result.
        const std::string seen = testing::run_in_child({.owned_tree = root_.string()},
                                                       [&] { return error_of(install()); });
        EXPECT_EQ(seen, std::string("Failed to create A.ex5: ") + c.error) << c.label;
        // The folder cases leave no regular file at the name, so the content check applies only to
        // the read-only file.
        if (fs::is_regular_file(experts() / "A.ex5")) {
            EXPECT_EQ(slurp(experts() / "A.ex5"), "working version");
        }
        // B.dll is not installed, though it comes first and is undamaged.
        EXPECT_THAT(experts_listing(), ElementsAre("A.ex5")) << c.label;
    }
}

TEST_F(InstallEa, ACachedPackageThatIsNoRegularFileIsNotWaitedOn) {
    fs::create_directories(cached("1").parent_path());
    // A FIFO with no writer sits at the package name. Opening a FIFO for reading normally blocks
    // until a writer appears; the expected ESPIPE error shows the command fails instead.
    ASSERT_EQ(::mkfifo(cached("1").c_str(), 0600), 0);
    EXPECT_EQ(error_of(install()), "Failed to open ZIP: Illegal seek (os error 29)");
}

TEST_F(InstallEa, TerminalFolderIsCreated) {
    // Nothing exists at the terminal path before the install.
    ASSERT_FALSE(fs::exists(terminal()));
    ASSERT_NO_FATAL_FAILURE(place_package({{"A.ex5", "ea"}}));
    EXPECT_EQ(install(), "Installed v1: A.ex5");
    EXPECT_EQ(slurp(experts() / "A.ex5"), "ea");
}

TEST_F(InstallEa, ExpertsFolderThatCannotBeCreated) {
    // A regular file sits where the terminal folder belongs. No package is placed, so the Experts
    // error shows that this step comes before any download.
    spit(terminal(), "a file where the terminal folder should be");
    EXPECT_EQ(error_of(install()),
              "Failed to create Experts directory: Not a directory (os error 20)");
}

TEST_F(InstallEa, FailedDownloadLeavesTheExpertsFolder) {
    test::HttpServer server;  // answers 404 for every path
    const std::string url = server.url("/missing.zip");
    auto answer = download_and_install_ea(env_, terminal().string(), url, "3.0");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Download failed: " + url + ": status code 404");
    // The Experts folder was created before the download failed, and it stays.
    EXPECT_TRUE(fs::is_directory(experts()));
}

TEST_F(InstallEa, DownloadedPackageIsInstalled) {
    const fs::path made = root_ / "made.zip";
    ASSERT_NO_FATAL_FAILURE(python_zip(made, {{"bin/A.ex5", "ea"}, {"bin/B.dll", "lib"}}));
    test::HttpServer server;
    server.on("/pkg.zip", test::Reply{.body = slurp(made)});
    // The package is stored in the cache under version 4.0, and both bin/ entries are installed by
    // their last component.
    EXPECT_EQ(download_and_install_ea(env_, terminal().string(), server.url("/pkg.zip"), "4.0"),
              "Installed v4.0: A.ex5, B.dll");
    EXPECT_TRUE(fs::exists(cached("4.0")));
}

}  // namespace
}  // namespace vellomark::package
