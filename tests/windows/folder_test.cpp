// A folder opened once and held: files made, read, flushed, put in place and removed inside it,
// the lock that tells a live installation's staging files from a killed one's, and that the
// held folder cannot be renamed away meanwhile.
#include "platform/folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "links.h"
#include "platform/staging_name.h"
#include "platform/support/folder_steps.h"
#include "win_fixture.h"

namespace vellomark::platform {
namespace {

namespace fs = std::filesystem;
using vellomark::testing::bytes;
using vellomark::testing::exists_no_follow;
using vellomark::testing::open_or_fail;
using vellomark::testing::stage;
using vellomark::testing::TempFolder;
using vellomark::testing::wide;

const std::string kNotFound = os_error_text(ERROR_FILE_NOT_FOUND);
const std::string kInvalidName = os_error_text(ERROR_INVALID_NAME);

/// Every name in `folder`, sorted.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(wide(folder)))) {
        names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

TEST(OpenFolder, RefusesWhatIsNoFolder) {
    TempFolder t;
    t.folder("real");
    const std::string file = t.file("file", "x");
    EXPECT_EQ(open_folder(file).error(), os_error_text(ERROR_DIRECTORY));
    EXPECT_EQ(open_private_folder(file).error(), os_error_text(ERROR_DIRECTORY));
    EXPECT_FALSE(open_folder(t.at("missing")));
    EXPECT_EQ(open_folder(std::string("a\0b", 3)).error(), kInvalidName);
    auto folder = open_folder(t.at("real"));
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ((*folder)->path_of("A.ex5"), t.at("real\\A.ex5"));
}

TEST(OpenFolder, RefusesAJunctionInTheFoldersPlace) {
    TempFolder t;
    t.folder("real");
    if (!vellomark::testing::make_junction(t.at("junction"), t.at("real"))) {
        GTEST_SKIP() << "this system makes no junctions";
    }
    EXPECT_EQ(open_folder(t.at("junction")).error(), os_error_text(ERROR_CANT_ACCESS_FILE));
}

// Held without FILE_SHARE_DELETE: the folder cannot be renamed away (and a link put in its
// place) while a run uses it; once closed, it can.
TEST(OpenFolder, TheHeldFolderCannotBeRenamedAway) {
    TempFolder t;
    const std::string held = t.folder("Experts");
    auto folder = open_or_fail(held);
    ASSERT_TRUE(folder);
    EXPECT_FALSE(::MoveFileW(wide(held).c_str(), wide(t.at("moved")).c_str()));
    EXPECT_TRUE(exists_no_follow(held));
    folder.reset();
    EXPECT_TRUE(::MoveFileW(wide(held).c_str(), wide(t.at("moved")).c_str()));
}

TEST(Folder, NamesAreOneEntryOfTheFolder) {
    TempFolder t;
    t.file("sub\\A.ex5", "inside a sub-folder");
    auto folder = open_or_fail(t.path());
    ASSERT_TRUE(folder);
    for (const std::string& name : std::vector<std::string>{
             "", ".", "..", "sub\\A.ex5", "sub/A.ex5", "C:A.ex5", std::string("a\0b", 3)}) {
        EXPECT_FALSE(folder->has(name)) << name;
        EXPECT_EQ(folder->open_for_reading(name).error(), kInvalidName) << name;
        EXPECT_EQ(folder->check_replaceable(name).error(), kInvalidName) << name;
        EXPECT_EQ(folder->sync_file(name).error(), kInvalidName) << name;
        EXPECT_EQ(folder->remove(name).error(), kInvalidName) << name;
        EXPECT_EQ(folder->rename(name, "x").error(), kInvalidName) << name;
        EXPECT_EQ(folder->put_in_place("x", name).error(), kInvalidName) << name;
    }
    EXPECT_TRUE(exists_no_follow(t.at("sub\\A.ex5")));
}

TEST(Folder, MakesReadsAndFlushesFilesByName) {
    TempFolder t;
    auto folder = open_or_fail(t.path());
    ASSERT_TRUE(folder);
    auto first = folder->create_staging_file();
    auto second = folder->create_staging_file();
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    EXPECT_NE(first->name, second->name);
    EXPECT_TRUE(is_staging_name(first->name)) << first->name;
    ASSERT_TRUE(first->file->write(bytes("new ")));
    ASSERT_TRUE(first->file->write(bytes("text")));
    first->file->begin_writeback();
    ASSERT_TRUE(first->file->close());
    EXPECT_FALSE(first->file->close());
    EXPECT_FALSE(first->file->write(bytes("late")));
    second->file.reset();  // the destructor closes

    EXPECT_FALSE(folder->sync_file_system());  // a volume is flushed by administrators only
    EXPECT_TRUE(folder->sync_file(first->name));
    EXPECT_EQ(folder->sync_file("missing").error(), kNotFound);
    EXPECT_TRUE(folder->sync());
    EXPECT_TRUE(folder->has(first->name));
    auto read = folder->open_for_reading(first->name);
    ASSERT_TRUE(read) << read.error();
    std::string out(8, '\0');
    EXPECT_EQ((*read)->read_at(0, std::as_writable_bytes(std::span(out))), 8u);
    EXPECT_EQ(out, "new text");
    t.folder("d");
    EXPECT_FALSE(folder->open_for_reading("d"));
    EXPECT_EQ(folder->open_for_reading("missing").error(), kNotFound);
}

// The new file takes the name in one step; what was there waits under a staging name until it
// is put back (the earlier state again) or removed (the new state alone).
TEST(Folder, PutInPlaceKeepsTheEarlierFileAside) {
    for (const bool before : {false, true}) {
        for (const bool put_back : {true, false}) {
            TempFolder t;
            if (before) t.file("A.ex5", "old");
            auto folder = open_or_fail(t.path());
            ASSERT_TRUE(folder);
            auto placed = folder->put_in_place(stage(*folder, "new"), "A.ex5");
            ASSERT_TRUE(placed) << placed.error();
            EXPECT_EQ(read_whole_file(t.at("A.ex5")), "new");
            ASSERT_EQ(placed->has_value(), before);
            if (*placed) {
                EXPECT_TRUE(is_staging_name(**placed));
                EXPECT_EQ(read_whole_file(t.at(**placed)), "old");
                ASSERT_TRUE(put_back ? folder->rename(**placed, "A.ex5")
                                     : folder->remove(**placed));
            } else if (put_back) {
                ASSERT_TRUE(folder->remove("A.ex5"));
            }
            const bool stays = before || !put_back;
            EXPECT_EQ(names_in(t.path()),
                      stays ? std::vector<std::string>{"A.ex5"} : std::vector<std::string>{});
            if (before && put_back) {
                EXPECT_EQ(read_whole_file(t.at("A.ex5")), "old");
            }
        }
    }
}

TEST(Folder, RenameReplacesAndGivesTheSystemText) {
    TempFolder t;
    t.file("part", "new");
    t.file("whole", "old");
    auto folder = open_or_fail(t.path());
    ASSERT_TRUE(folder);
    ASSERT_TRUE(folder->rename("part", "whole"));
    EXPECT_EQ(read_whole_file(t.at("whole")), "new");
    EXPECT_EQ(folder->rename("part", "whole").error(), kNotFound);
}

// Staging files found while the lock is held are leftovers of a killed run: only those go,
// never a file of another name or a folder of a staging name, nor a live run's file. The lock
// is a mutex, which its owning thread may take again: the other run is another thread here.
TEST(Folder, LeftoversGoOnlyWhileTheLockIsHeld) {
    TempFolder t;
    const std::string leftover = staging_name().value();
    const std::string as_folder = staging_name().value();
    t.file(leftover, "killed run's");
    t.folder(as_folder);
    t.file("A.ex5", "the user's");
    auto live = open_or_fail(t.path());
    auto other = open_or_fail(t.path());
    ASSERT_TRUE(live && other);
    ASSERT_TRUE(live->lock(true));
    const std::string in_use = stage(*live, "live run's");
    std::thread([&] {
        EXPECT_FALSE(other->lock(false));
        other->remove_staging_leftovers();
    }).join();
    EXPECT_TRUE(exists_no_follow(t.at(leftover)));
    EXPECT_TRUE(exists_no_follow(t.at(in_use)));

    ASSERT_TRUE(live->remove(in_use));
    live->unlock();
    ASSERT_TRUE(other->lock(false));
    other->remove_staging_leftovers();
    auto expected = std::vector<std::string>{"A.ex5", as_folder};
    std::ranges::sort(expected);
    EXPECT_EQ(names_in(t.path()), expected);
}

}  // namespace
}  // namespace vellomark::platform
