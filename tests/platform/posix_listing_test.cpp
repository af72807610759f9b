// Folder listings: entry kinds without following links, names as UTF-8, quiet end.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/fs.h"
#include "platform/posix/entry_kind.h"
#include "temp_folder.h"

namespace vellomark::platform {
namespace {

using vellomark::testing::TempFolder;

// Drains a listing into a vector and fails the test when the folder cannot be opened. After the
// end, next must keep returning false.
std::vector<DirEntry> list_all(const std::string& folder) {
    auto listing = list_folder(folder);
    EXPECT_TRUE(listing) << listing.error();
    std::vector<DirEntry> entries;
    if (!listing) return entries;
    // One entry is filled in on each call to next and copied into the vector.
    DirEntry entry;
    while ((*listing)->next(entry)) entries.push_back(entry);
    EXPECT_FALSE((*listing)->next(entry)) << "the end stays the end";
    return entries;
}

TEST(ListFolder, GivesEachEntryOnceWithItsKindAndPath) {
    TempFolder t;
    t.file("plain", "x");
    t.folder("sub/inner");
    std::filesystem::create_directory_symlink(t.at("sub"), t.at("link-to-folder"));
    std::filesystem::create_symlink(t.at("plain"), t.at("link-to-file"));
    std::filesystem::create_symlink(t.at("nowhere"), t.at("dangling"));

    std::map<std::string, bool> kinds;
    for (const DirEntry& e : list_all(t.path())) {
        // For a UTF-8 name, the path is the folder, a slash and the name, and the native path is
        // the same string.
        EXPECT_EQ(e.path, t.path() + "/" + e.name);
        EXPECT_EQ(e.native_path, e.path);
        // emplace returns false for a name already seen, so any entry given twice fails here.
        EXPECT_TRUE(kinds.emplace(e.name, e.is_folder).second) << e.name;
    }
    // Only a real folder counts as one; a link to a folder does not, and a dangling link is still
    // listed.
    const std::map<std::string, bool> expected = {
        {"plain", false},        {"sub", true},       {"link-to-folder", false},
        {"link-to-file", false}, {"dangling", false},
    };
    EXPECT_EQ(kinds, expected);
}

TEST(ListFolder, KeepsTheSystemsOrder) {
    TempFolder t;
    for (const char* name : {"c", "a", "b", "e", "d"}) t.file(name);
    std::vector<std::string> system_order;
    // The raw readdir order, without "." and "..", is the order the listing must keep, unsorted.
    DIR* dir = ::opendir(t.path().c_str());
    ASSERT_NE(dir, nullptr);
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name != "." && name != "..") system_order.push_back(name);
    }
    ::closedir(dir);
    std::vector<std::string> listed;
    for (const DirEntry& e : list_all(t.path())) listed.push_back(e.name);
    EXPECT_EQ(listed, system_order);
}

// The system's bytes stay for system calls; only the names for display are converted.
TEST(ListFolder, NamesThatAreNotUtf8KeepTheirBytesForTheSystem) {
    TempFolder t;
    t.file("caf\xE9.ex5", "file");
    t.folder("T\xFF");
    std::map<std::string, DirEntry> by_name;
    // Keyed by the native name, since display names of different entries could be the same.
    for (const DirEntry& e : list_all(t.path())) by_name[e.native_name] = e;
    ASSERT_EQ(by_name.size(), 2u);
    const DirEntry& file = by_name.at("caf\xE9.ex5");
    // The byte that is no UTF-8 becomes U+FFFD in both the name and the path, while the native
    // path keeps the bytes the system needs.
    EXPECT_EQ(file.name, "caf\xEF\xBF\xBD.ex5");
    EXPECT_EQ(file.path, t.path() + "/caf\xEF\xBF\xBD.ex5");
    EXPECT_EQ(file.native_path, t.path() + "/caf\xE9.ex5");
    EXPECT_FALSE(file.is_folder);
    EXPECT_EQ(read_whole_file(file.native_path), "file");
    const DirEntry& folder = by_name.at("T\xFF");
    EXPECT_EQ(folder.name, "T\xEF\xBF\xBD");
    EXPECT_TRUE(folder.is_folder);
    EXPECT_TRUE(exists(folder.native_path));
    // The display path leads nowhere on disk, but display_text of the native path gives exactly
    // that display path.
    EXPECT_FALSE(exists(folder.path));
    EXPECT_EQ(display_text(folder.native_path), folder.path);
}

TEST(ListFolder, AFolderPathEndingInASlashGetsNoSecondOne) {
    TempFolder t;
    t.file("x");
    const auto entries = list_all(t.path() + "/");
    ASSERT_EQ(entries.size(), 1u);
    // A trailing slash on the folder path is not doubled in the entry's path.
    EXPECT_EQ(entries[0].path, t.path() + "/x");
}

TEST(ListFolder, OpeningFailsWithTheSystemText) {
    TempFolder t;
    EXPECT_EQ(list_folder(t.at("missing")).error(), "No such file or directory (os error 2)");
    EXPECT_EQ(list_folder(t.file("f")).error(), "Not a directory (os error 20)");
    // An empty folder opens without error and lists no entries.
    EXPECT_TRUE(list_all(t.folder("empty")).empty());
}

TEST(EntryKind, AnUnknownTypeIsSettledWithoutFollowingLinks) {
    TempFolder t;
    t.folder("d");
    t.file("f");
    std::filesystem::create_directory_symlink(t.at("d"), t.at("l"));
    // With DT_UNKNOWN, the entry itself is looked at without following links: a folder is one,
    // while a file, a link to a folder and a missing name are not.
    EXPECT_TRUE(posix::is_folder_entry(DT_UNKNOWN, t.at("d")));
    EXPECT_FALSE(posix::is_folder_entry(DT_UNKNOWN, t.at("f")));
    EXPECT_FALSE(posix::is_folder_entry(DT_UNKNOWN, t.at("l")));
    EXPECT_FALSE(posix::is_folder_entry(DT_UNKNOWN, t.at("gone")));
    // A known type is taken as given, without a look at the disk: DT_DIR counts even for a missing
    // path, and DT_LNK never counts, even for a real folder.
    EXPECT_TRUE(posix::is_folder_entry(DT_DIR, t.at("gone")));
    EXPECT_FALSE(posix::is_folder_entry(DT_LNK, t.at("d")));
}

}  // namespace
}  // namespace vellomark::platform
