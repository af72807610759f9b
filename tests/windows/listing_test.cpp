// Folder listings: names as UTF-8, full paths, entry kinds, order, and how they end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <vector>

#include "links.h"
#include "platform/fs.h"
#include "win_fixture.h"

namespace vellomark::platform {
namespace {

using ::testing::UnorderedElementsAre;
using vellomark::testing::narrow;
using vellomark::testing::TempFolder;
using vellomark::testing::wide;

// Drains one listing into a vector. When the folder cannot be opened it records a failed check and
// returns an empty vector, so callers that index the result see an empty list rather than nothing
// at all.
std::vector<DirEntry> list_all(std::string_view path) {
    std::vector<DirEntry> entries;
    auto listing = list_folder(path);
    EXPECT_TRUE(listing) << path << ": " << listing.error();
    if (!listing) return entries;
    // One entry object is reused for every call; push_back copies it, so each element keeps the
    // values filled in by its own call to next.
    DirEntry entry;
    while ((*listing)->next(entry)) entries.push_back(entry);
    EXPECT_FALSE((*listing)->next(entry)) << "the end stays the end";
    return entries;
}

// Maps each name to its folder flag. The map sorts by name, so comparing it ignores listing order,
// and a repeated name would keep only its last flag.
std::map<std::string, bool> kinds_of(const std::vector<DirEntry>& entries) {
    std::map<std::string, bool> kinds;
    for (const DirEntry& e : entries) kinds[e.name] = e.is_folder;
    return kinds;
}

/// Names in the order FindFirstFileW gives them, dots left out.
std::vector<std::string> system_order(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data{};
    // The pattern of the folder plus "\*" matches every entry; a folder that cannot be searched
    // yields an empty list rather than an error.
    const HANDLE find = ::FindFirstFileW(wide(folder + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring_view name = data.cFileName;
        // FindFirstFileW reports "." and ".." as entries, and list_folder is expected to drop
        // them, so they are skipped here too for a like-for-like comparison.
        if (name != L"." && name != L"..") names.push_back(narrow(name));
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return names;
}

TEST(ListFolder, GivesKindsNamesAndFullPathsWithoutTheDots) {
    TempFolder t;
    t.folder("T\\folder");
    // The hidden and read-only attributes set next must neither keep this folder out of the
    // listing nor change its kind.
    t.folder("T\\hidden folder");
    ::SetFileAttributesW(wide(t.at("T\\hidden folder")).c_str(),
                         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    t.file("T\\file.txt");
    t.file("T\\ro.ex5", "x", FILE_ATTRIBUTE_READONLY);
    // A name with multi-byte UTF-8 characters checks that names survive the trip through the wide
    // system calls and back.
    t.folder("T\\caf\xC3\xA9 \xF0\x9F\x98\x80");

    const auto entries = list_all(t.at("T"));
    EXPECT_EQ(kinds_of(entries),
              (std::map<std::string, bool>{{"folder", true},
                                           {"hidden folder", true},
                                           {"file.txt", false},
                                           {"ro.ex5", false},
                                           {"caf\xC3\xA9 \xF0\x9F\x98\x80", true}}));
    // Every full path must be the listed folder, one backslash, then the entry's name.
    for (const DirEntry& e : entries) EXPECT_EQ(e.path, t.at("T\\" + e.name));
}

/// Makes a file under a UTF-16 name as it is, unpaired surrogates included; false when the
/// file system refuses such a name.
bool make_raw_file(const std::string& folder, const std::wstring& name) {
    // CREATE_NEW fails when the name already exists, and a file system that rejects the lone
    // surrogate also fails here; both cases report false.
    const HANDLE h = ::CreateFileW((wide(folder) + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    ::WriteFile(h, "raw", 3, &put, nullptr);
    ::CloseHandle(h);
    return true;
}

// A name with an unpaired surrogate reaches the system again unchanged; only the names for
// display carry U+FFFD.
TEST(ListFolder, UnpairedSurrogatesStayForTheSystem) {
    TempFolder t;
    const std::string folder = t.folder("T");
    // 0xD800 is a high surrogate with no low surrogate after it, so the name is not valid UTF-16.
    const std::wstring name = {L'E', L'A', 0xD800, L'.', L'e', L'x', L'5'};
    if (!make_raw_file(folder, name)) GTEST_SKIP() << "this file system refuses the name";
    const auto entries = list_all(folder);
    ASSERT_EQ(entries.size(), 1u);
    const DirEntry& e = entries[0];
    EXPECT_EQ(e.name, "EA\xEF\xBF\xBD.ex5");
    EXPECT_EQ(e.path, folder + "\\EA\xEF\xBF\xBD.ex5");
    EXPECT_EQ(e.native_name, "EA\xED\xA0\x80.ex5");
    EXPECT_EQ(e.native_path, folder + "\\" + e.native_name);
    // display_text applied to the native path must reproduce the display path exactly.
    EXPECT_EQ(display_text(e.native_path), e.path);
    EXPECT_EQ(read_whole_file(e.native_path), "raw");
    // The display path names a different file that does not exist, so only the native path reaches
    // the real file.
    EXPECT_FALSE(exists(e.path));
    EXPECT_TRUE(delete_file(e.native_path));
    // An empty listing afterwards shows that deleting through the native path removed the actual
    // file.
    EXPECT_TRUE(list_all(folder).empty());
}

TEST(ListFolder, JoinsPathsWithTheBackslashRule) {
    TempFolder t;
    t.file("T\\f");
    // A trailing separator is kept and no second one is added; at(0) throws if the listing came
    // back empty.
    EXPECT_EQ(list_all(t.at("T\\")).at(0).path, t.at("T\\f"));
    EXPECT_EQ(list_all(t.path() + "/T/").at(0).path, t.path() + "/T/f");
    // Without a trailing separator a backslash is appended even after forward slashes, giving
    // ".../T\f".
    EXPECT_EQ(list_all(t.path() + "/T").at(0).path, t.path() + "/T\\f");
}

TEST(ListFolder, KeepsTheSystemsOrderAcrossManyEntries) {
    TempFolder t;
    // Because 37 and 300 share no factor, (i * 37) % 300 hits each of 0 to 299 exactly once, so
    // entries are created in a scrambled order: entry-0, entry-37, entry-74, and so on.
    for (int i = 0; i < 300; ++i) t.file("T\\entry-" + std::to_string((i * 37) % 300));
    std::vector<std::string> names;
    for (const DirEntry& e : list_all(t.at("T"))) names.push_back(e.name);
    EXPECT_EQ(names.size(), 300u);
    // The listing must match FindFirstFileW's own order, whatever that is, rather than a sorted
    // one.
    EXPECT_EQ(names, system_order(t.at("T")));
}

TEST(ListFolder, AnEmptyFolderHasNoEntries) {
    TempFolder t;
    EXPECT_TRUE(list_all(t.folder("empty")).empty());
}

TEST(ListFolder, OpeningFailsWithTheSystemText) {
    TempFolder t;
    const std::string file = t.file("f");
    EXPECT_EQ(list_folder(t.at("missing")).error(), os_error_text(ERROR_PATH_NOT_FOUND));
    // A missing folder several levels deep reports the same path error as a missing leaf.
    EXPECT_EQ(list_folder(t.at("missing\\deeper")).error(), os_error_text(ERROR_PATH_NOT_FOUND));
    // Windows answers ERROR_DIRECTORY for a file; Wine 8 answers ERROR_INVALID_NAME.
    const DWORD for_a_file =
        vellomark::testing::running_under_wine() ? ERROR_INVALID_NAME : ERROR_DIRECTORY;
    EXPECT_EQ(list_folder(file).error(), os_error_text(static_cast<int>(for_a_file)));
    // The three-character string holds an embedded NUL. It must be rejected as an invalid name
    // rather than cut short at the NUL.
    EXPECT_EQ(list_folder(std::string("a\0b", 3)).error(), os_error_text(ERROR_INVALID_NAME));
}

// Links and junctions are not folders; Wine 8 can make neither, so there this test is skipped
// and the rule is covered by IsFolderEntry's table.
TEST(ListFolder, LinksAndJunctionsToFoldersAreNoFolders) {
    TempFolder t;
    const std::string target = t.folder("target");
    t.folder("T");
    const bool symlink = vellomark::testing::make_folder_symlink(t.at("T\\symlink"), target);
    const bool junction = vellomark::testing::make_junction(t.at("T\\junction"), target);
    if (!symlink && !junction) {
        GTEST_SKIP() << "this system makes neither symbolic links nor junctions";
    }
    for (const DirEntry& e : list_all(t.at("T"))) {
        // The symlink entry is checked whenever it is present. The junction entry is checked only
        // when make_junction reported success, since a failed attempt may leave an entry of that
        // name.
        if (e.name == "symlink" || (e.name == "junction" && junction)) {
            EXPECT_FALSE(e.is_folder) << e.name;
        }
    }
}

}  // namespace
}  // namespace vellomark::platform
