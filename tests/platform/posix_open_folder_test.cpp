// A folder opened once and held: files made, read, flushed, put in place and removed inside it,
// the lock that tells a live installation's staging files from a killed one's, and that no step
// follows the folder's path again once it is open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "child_run.h"
#include "folder_steps.h"
#include "platform/folder.h"
#include "platform/staging_name.h"
#include "temp_folder.h"

namespace vellomark::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using vellomark::testing::bytes;
using vellomark::testing::open_or_fail;
using vellomark::testing::run_in_child;
using vellomark::testing::stage;
using vellomark::testing::TempFolder;

std::string text_of(ReadableFile& file) {
    // Reads up to 4096 bytes from offset 0 and trims to the count read; a failed read gives an
    // empty string.
    std::string out(4096, '\0');
    auto n = file.read_at(0, std::as_writable_bytes(std::span(out)));
    out.resize(n.value_or(0));
    return out;
}

/// Every name in `folder`, sorted, so that a leftover shows.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    // directory_iterator skips "." and "..", so only real entries are listed.
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

TEST(StagingName, IsRecognisedAndNothingElseIs) {
    const std::string made = staging_name().value();
    EXPECT_TRUE(is_staging_name(made)) << made;
    // Two calls give different names, so names in a folder do not clash.
    EXPECT_NE(staging_name().value(), made);
    // The size is 31: the 11-character prefix, 16 hex digits and ".tmp".
    EXPECT_EQ(made.size(), 31u);
    // Each name breaks the form in one way: text after ".tmp", uppercase hex, 15 digits, no
    // leading dot, a non-hex digit, no prefix, a plain file name, or an empty name.
    for (const char* other : {".vellomark-0123456789abcdef.tmp2", ".vellomark-0123456789ABCDEF.tmp",
                              ".vellomark-0123456789abcde.tmp", "vellomark-0123456789abcdef.tmp",
                              ".vellomark-0123456789abcdeg.tmp", ".0123456789abcdef.tmp",
                              "Vellomark-MT5-EA_v1.ex5", ""}) {
        EXPECT_FALSE(is_staging_name(other)) << other;
    }
    EXPECT_TRUE(is_staging_name(".vellomark-0123456789abcdef.tmp"));
}

TEST(OpenFolder, RefusesALinkAndWhatIsNoFolder) {
    TempFolder t;
    t.folder("real");
    fs::create_directory_symlink(t.at("real"), t.at("link"));
    t.file("file", "x");
    struct Case {
        std::string path;
        const char* error;
    };
    // A link to a folder is refused with ELOOP, as it is not followed. A path with an embedded NUL
    // gives EINVAL. Both open functions give the same texts.
    const Case cases[] = {
        {t.at("link"), "Too many levels of symbolic links (os error 40)"},
        {t.at("file"), "Not a directory (os error 20)"},
        {t.at("missing"), "No such file or directory (os error 2)"},
        {std::string("a\0b", 3), "Invalid argument (os error 22)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(open_folder(c.path).error(), c.error) << c.path;
        EXPECT_EQ(open_private_folder(c.path).error(), c.error) << c.path;
    }
    auto folder = open_folder(t.at("real"));
    ASSERT_TRUE(folder) << folder.error();
    // path() gives the path as it was opened, and path_of joins a name to it with a slash.
    EXPECT_EQ((*folder)->path(), t.at("real"));
    EXPECT_EQ((*folder)->path_of("A.ex5"), t.at("real/A.ex5"));
}

// Checked on the handle: this user's folder that no one else may write. Run as the owner.
TEST(OpenPrivateFolder, OnlyTheUsersOwnFolderThatNoOneElseWrites) {
    TempFolder t;
    // Only the owner's folder passes. A group or world write bit is refused, and the sticky bit on
    // a shared 01777 folder does not make it private.
    const struct {
        const char* name;
        mode_t mode;
        const char* answer;
    } cases[] = {
        {"own", 0700, "ok"},
        {"readable", 0755, "ok"},
        {"group-writable", 0770, "Permission denied (os error 13)"},
        {"world-writable", 0777, "Permission denied (os error 13)"},
        {"sticky-shared", 01777, "Permission denied (os error 13)"},
    };
    for (const auto& c : cases) ::chmod(t.folder(c.name).c_str(), c.mode);
    const std::string seen = run_in_child({.owned_tree = t.path()}, [&] {
        std::string out;
        for (const auto& c : cases) {
            auto folder = open_private_folder(t.at(c.name));
            out += std::string(c.name) + ": " + (folder ? "ok" : folder.error()) + "\n";
        }
        return out;
    });
    std::string expected;
    for (const auto& c : cases) expected += std::string(c.name) + ": " + c.answer + "\n";
    EXPECT_EQ(seen, expected);
}

TEST(OpenPrivateFolder, AnotherUsersFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
    TempFolder t;
    const std::string theirs = t.folder("theirs");
    ::chmod(theirs.c_str(), 0700);
    // The folder's mode is 0700, so only its owner, which is now another user, decides the
    // refusal.
    ASSERT_EQ(::lchown(theirs.c_str(), testing::kUnprivilegedId, testing::kUnprivilegedId), 0);
    EXPECT_EQ(open_private_folder(theirs).error(), "Permission denied (os error 13)");
}

TEST(Folder, NamesAreOneEntryOfTheFolder) {
    TempFolder t;
    t.file("sub/A.ex5", "inside a sub-folder");
    auto folder = open_or_fail(t.path());
    ASSERT_TRUE(folder);
    // The empty name, ".", "..", a name with a slash and a name with an embedded NUL are not one
    // entry. Every operation refuses each of them with EINVAL before it touches the disk.
    for (const std::string& name :
         std::vector<std::string>{"", ".", "..", "sub/A.ex5", "../x", std::string("a\0b", 3)}) {
        const std::string invalid = "Invalid argument (os error 22)";
        EXPECT_FALSE(folder->has(name)) << name;
        EXPECT_EQ(folder->open_for_reading(name).error(), invalid) << name;
        EXPECT_EQ(folder->check_replaceable(name).error(), invalid) << name;
        EXPECT_EQ(folder->sync_file(name).error(), invalid) << name;
        EXPECT_EQ(folder->remove(name).error(), invalid) << name;
        EXPECT_EQ(folder->rename(name, "x").error(), invalid) << name;
        EXPECT_EQ(folder->put_in_place("x", name).error(), invalid) << name;
    }
    // A valid name of a folder is refused as a folder, not as an invalid name.
    EXPECT_EQ(folder->open_for_reading("sub").error(), "Is a directory (os error 21)");
    // The name with a slash did not reach the file inside the sub-folder.
    EXPECT_TRUE(fs::exists(t.at("sub/A.ex5")));
}

TEST(Folder, MakesAFreshStagingFileEachTime) {
    TempFolder t;
    auto folder = open_or_fail(t.path());
    ASSERT_TRUE(folder);
    // With umask 022 the new file comes out as 0644, as checked below.
    const mode_t old_mask = ::umask(022);
    auto first = folder->create_staging_file();
    auto second = folder->create_staging_file();
    ::umask(old_mask);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    EXPECT_NE(first->name, second->name);
    EXPECT_TRUE(is_staging_name(first->name)) << first->name;

    // Two writes append in order, so the file holds "new text".
    ASSERT_TRUE(first->file->write(bytes("new ")));
    ASSERT_TRUE(first->file->write(bytes("text")));
    first->file->begin_writeback();
    ASSERT_TRUE(first->file->sync());
    ASSERT_TRUE(first->file->close());
    EXPECT_EQ(read_whole_file(t.at(first->name)), "new text");
    // After close, each of close, sync and write gives EBADF.
    EXPECT_EQ(first->file->close().error(), "Bad file descriptor (os error 9)");
    EXPECT_EQ(first->file->sync().error(), "Bad file descriptor (os error 9)");
    EXPECT_EQ(first->file->write(bytes("late")).error(), "Bad file descriptor (os error 9)");

    // The file stays on disk empty, with its name, after its handle is destroyed.
    second->file.reset();  // the destructor closes
    struct stat info {};
    ASSERT_EQ(::stat(t.at(second->name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(info.st_size, 0);
}

// The owner of a folder that takes no new file meets the system's refusal (root would not).
TEST(Folder, AFolderThatRefusesNewFilesAsItsOwner) {
    TempFolder t;
    const std::string locked = t.folder("locked");
    ::chmod(locked.c_str(), 0555);
    // Run as the owner, for whom the 0555 folder refuses new files.
    const std::string seen = run_in_child({.owned_tree = t.path()}, [&] {
        auto folder = open_folder(locked);
        if (!folder) return folder.error();
        auto made = (*folder)->create_staging_file();
        return made ? "made " + made->name : made.error();
    });
    EXPECT_EQ(seen, "Permission denied (os error 13)");
    // A failed create leaves nothing behind in the folder.
    EXPECT_TRUE(fs::is_empty(locked));
}

// A staged file is flushed by its name later: the file itself, never a link's target.
TEST(Folder, FlushesFilesByNameAndTheFileSystemAtOnce) {
    TempFolder t;
    auto folder = open_or_fail(t.path());
    ASSERT_TRUE(folder);
    const std::string name = stage(*folder, "written back early");
    fs::create_symlink(t.at(name), t.at("link"));
    EXPECT_TRUE(folder->sync_file(name));
    EXPECT_EQ(folder->sync_file("missing").error(), "No such file or directory (os error 2)");
    // A link to the staged file is not followed; sync_file refuses it with ELOOP.
    EXPECT_EQ(folder->sync_file("link").error(), "Too many levels of symbolic links (os error 40)");
    EXPECT_TRUE(folder->sync_file_system());
    EXPECT_TRUE(folder->sync());
    EXPECT_EQ(read_whole_file(t.at(name)), "written back early");
}

// Only a regular file is read, and what the entry is decides before it is opened.
TEST(Folder, ReadsOnlyARegularFileItself) {
    TempFolder t;
    t.file("plain", "content");
    fs::create_symlink(t.at("plain"), t.at("link"));
    t.folder("folder");
    ASSERT_EQ(::mkfifo(t.at("fifo").c_str(), 0600), 0);
    // Binding a Unix socket at a path in the folder makes a socket entry there.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = t.at("socket");
    // The address is zeroed first, so the copied path keeps a terminating NUL as long as it is
    // shorter than sun_path.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    auto folder = open_or_fail(t.path());
    ASSERT_TRUE(folder);
    const struct {
        const char* name;
        const char* answer;
    } cases[] = {
        {"plain", "content"},
        {"link", "Too many levels of symbolic links (os error 40)"},
        {"folder", "Is a directory (os error 21)"},
        {"fifo", "Illegal seek (os error 29)"},
        {"socket", "Illegal seek (os error 29)"},
        {"missing", "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        auto file = folder->open_for_reading(c.name);
        EXPECT_EQ(file ? text_of(**file) : file.error(), c.answer) << c.name;
        // has is true for every kind of entry that exists: links, folders, FIFOs and sockets too.
        EXPECT_TRUE(folder->has(c.name) || std::string_view(c.name) == "missing") << c.name;
    }
    ::close(sock);
}

struct PlaceCase {
    const char* label;
    /// What stands at "A.ex5" before; nullptr: nothing.
    const char* before;
    // When set, A.ex5 is a link to the victim file instead of a file holding before.
    bool as_link = false;
};
// Lets gtest name the case by its label in its messages.
void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.label; }

class PutInPlace : public ::testing::TestWithParam<PlaceCase> {};

// The new file takes the name in one step; what was there waits under a staging name until it
// is put back (the earlier state again) or removed (the new state alone).
TEST_P(PutInPlace, KeepsTheEarlierFileAsideUntilPutBackOrRemoved) {
    const PlaceCase& c = GetParam();
    // Each case runs once ending in put back and once ending in kept, each in a fresh folder.
    for (const bool put_back : {true, false}) {
        TempFolder t;
        const std::string victim = t.file("victim", "victim's");
        if (c.before && c.as_link) fs::create_symlink(victim, t.at("A.ex5"));
        if (c.before && !c.as_link) t.file("A.ex5", c.before);
        auto folder = open_or_fail(t.path());
        ASSERT_TRUE(folder);
        const std::string staged = stage(*folder, "new");

        // The result holds the staging name now carried by what stood at A.ex5, or no name when
        // nothing stood there.
        auto placed = folder->put_in_place(staged, "A.ex5");
        ASSERT_TRUE(placed) << placed.error();
        EXPECT_EQ(read_whole_file(t.at("A.ex5")), "new");
        // The new file takes the name itself and is not a link.
        EXPECT_FALSE(fs::is_symlink(t.at("A.ex5")));
        ASSERT_EQ(placed->has_value(), c.before != nullptr);
        if (*placed) {
            EXPECT_TRUE(is_staging_name(**placed));
            // What is kept aside is the old entry itself, so a link stays a link and its target is
            // left alone.
            EXPECT_EQ(fs::is_symlink(t.at(**placed)), c.as_link);
            if (put_back) {
                ASSERT_TRUE(folder->rename(**placed, "A.ex5"));
            } else {
                ASSERT_TRUE(folder->remove(**placed));
            }
        } else if (put_back) {
            // With nothing there before, putting back means removing the new file.
            ASSERT_TRUE(folder->remove("A.ex5"));
        }
        std::vector<std::string> expected{"victim"};
        // The victim is always there; A.ex5 is also there unless nothing stood there and the new
        // file was removed. No staging name is ever left over.
        if (c.before || !put_back) expected.insert(expected.begin(), "A.ex5");
        EXPECT_EQ(names_in(t.path()), expected) << (put_back ? "put back" : "kept");
        if (put_back && c.before) {
            EXPECT_EQ(fs::is_symlink(t.at("A.ex5")), c.as_link);
            if (!c.as_link) {
                EXPECT_EQ(read_whole_file(t.at("A.ex5")), c.before);
            }
        }
        // Neither placing the new file nor putting the link back wrote through to the victim.
        EXPECT_EQ(read_whole_file(victim), "victim's");
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, PutInPlace,
                         ::testing::Values(PlaceCase{"nothing_there", nullptr},
                                           PlaceCase{"a_file", "old"},
                                           PlaceCase{"a_link_to_a_file", "link", true}),
                         [](const auto& test) { return std::string(test.param.label); });

TEST(Folder, RemoveLeavesFoldersAndLinkTargets) {
    TempFolder t;
    t.folder("d");
    t.file("victim", "kept");
    fs::create_symlink(t.at("victim"), t.at("link"));
    auto folder = open_or_fail(t.path());
    ASSERT_TRUE(folder);
    // A folder is refused and a link is removed without its target; a second remove of the same
    // name gives ENOENT.
    EXPECT_EQ(folder->remove("d").error(), "Is a directory (os error 21)");
    EXPECT_TRUE(folder->remove("link"));
    EXPECT_EQ(folder->remove("link").error(), "No such file or directory (os error 2)");
    EXPECT_THAT(names_in(t.path()), ElementsAre("d", "victim"));
}

// Once open, the folder is the one that was checked: swapped for a link to another folder
// afterwards (as another user who may rename entries in a parent could), every step still acts
// in the folder that was opened, now under its new name, and nothing reaches the link's target.
TEST(Folder, EveryStepActsInTheFolderThatWasOpened) {
    TempFolder t;
    t.file("cache/package.zip", "checked package");
    t.file("cache/old.ex5", "old");
    t.file("elsewhere/package.zip", "planted package");
    auto folder = open_private_folder(t.at("cache"));
    ASSERT_TRUE(folder) << folder.error();
    // The opened folder is moved away, and a link to another folder takes its old name.
    fs::rename(t.at("cache"), t.at("moved"));
    fs::create_directory_symlink(t.at("elsewhere"), t.at("cache"));

    auto read = (*folder)->open_for_reading("package.zip");
    ASSERT_TRUE(read) << read.error();
    // The read gets the content of the folder that was opened, not the planted one.
    EXPECT_EQ(text_of(**read), "checked package");
    EXPECT_TRUE((*folder)->has("old.ex5"));
    EXPECT_TRUE((*folder)->check_replaceable("old.ex5"));
    const std::string staged = stage(**folder, "new");
    ASSERT_TRUE((*folder)->put_in_place(staged, "old.ex5"));
    ASSERT_TRUE((*folder)->remove("package.zip"));
    EXPECT_EQ(read_whole_file(t.at("moved/old.ex5")), "new");
    EXPECT_FALSE(fs::exists(t.at("moved/package.zip")));
    // The folder the link leads to is untouched: its one file is still there with its planted
    // content.
    EXPECT_THAT(names_in(t.at("elsewhere")), ElementsAre("package.zip"));
    EXPECT_EQ(read_whole_file(t.at("elsewhere/package.zip")), "planted package");
}

// Staging files found while the lock is held are leftovers of a killed run: only those go,
// never a file of another name, a folder or a link of a staging name, nor a live run's file.
TEST(Folder, LeftoversGoOnlyWhileTheLockIsHeld) {
    TempFolder t;
    const std::string leftover = staging_name().value();
    const std::string as_folder = staging_name().value();
    const std::string as_link = staging_name().value();
    t.file(leftover, "killed run's");
    t.folder(as_folder);
    t.file("victim", "kept");
    fs::create_symlink(t.at("victim"), t.at(as_link));
    for (const char* name : {".vellomark-0123456789ABCDEF.tmp", ".0123456789abcdef.tmp", "A.ex5"}) {
        t.file(name, "the user's");
    }
    auto live = open_or_fail(t.path());
    auto other = open_or_fail(t.path());
    ASSERT_TRUE(live && other);
    // The live handle takes the lock and then stages a file, as a running installation would.
    ASSERT_TRUE(live->lock(true));
    const std::string in_use = stage(*live, "live run's");

    // A second handle on the same folder cannot take the lock while the first holds it.
    EXPECT_FALSE(other->lock(false));
    other->remove_staging_leftovers();
    // While the lock is held, neither the handle's cleanup nor the path's cleanup removes
    // anything.
    remove_staging_leftovers(t.path());
    EXPECT_TRUE(fs::exists(t.at(leftover)));
    EXPECT_TRUE(fs::exists(t.at(in_use)));

    // The live run ends: its own file goes with it, and with the lock free the leftover goes.
    ASSERT_TRUE(live->remove(in_use));
    live->unlock();
    // Once the lock is free, only the regular file with a staging name goes. The folder and the
    // link with staging names stay, as do names that only look close.
    remove_staging_leftovers(t.path());
    auto expected = std::vector<std::string>{".0123456789abcdef.tmp",
                                             ".vellomark-0123456789ABCDEF.tmp",
                                             "A.ex5",
                                             as_folder,
                                             as_link,
                                             "victim"};
    std::ranges::sort(expected);
    EXPECT_EQ(names_in(t.path()), expected);
    EXPECT_EQ(read_whole_file(t.at("victim")), "kept");
}

TEST(Folder, LeftoversOfAFolderThatCannotBeOpenedAreLeftAlone) {
    TempFolder t;
    t.file("real/" + staging_name().value(), "x");
    fs::create_directory_symlink(t.at("real"), t.at("link"));
    // The path through a link is not opened, and a missing folder is no error.
    remove_staging_leftovers(t.at("link"));
    remove_staging_leftovers(t.at("missing"));
    // The leftover in the real folder stays, since no cleanup reached it.
    EXPECT_EQ(names_in(t.at("real")).size(), 1u);
}

}  // namespace
}  // namespace vellomark::platform
