// Existence, whole-file reads, folders, reading by position, deletion, replaceability. Files
// made, flushed and renamed inside a folder: posix_folder_test.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "child_run.h"
#include "fs_contract_cases.h"
#include "platform/folder.h"
#include "platform/fs.h"
#include "temp_folder.h"

namespace vellomark::platform {
namespace {

using ::testing::HasSubstr;
using vellomark::testing::run_in_child;
using vellomark::testing::TempFolder;

// Each text is the system's message for the code followed by the code in parentheses; a code the
// system does not know still ends in its number.
TEST(OsErrorText, IsTheSystemMessageThenTheCode) {
    EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(os_error_text(EISDIR), "Is a directory (os error 21)");
    EXPECT_THAT(os_error_text(99999), HasSubstr(" (os error 99999)"));
    // last_os_error_text reads the current errno, so errno is set just before the call.
    errno = ENOTDIR;
    EXPECT_EQ(last_os_error_text(), "Not a directory (os error 20)");
}

// The cases both systems share, each with this system's result.
TEST(FsContract, HoldsOnThisSystem) { vellomark::testing::expect_fs_contract<TempFolder>(); }

TEST(Exists, FollowsLinksAndCountsEveryFailureAsAbsence) {
    TempFolder t;
    const std::string folder = t.folder("d");
    std::filesystem::create_symlink(folder, t.at("link-to-folder"));
    std::filesystem::create_symlink(t.at("missing"), t.at("dangling"));
    EXPECT_TRUE(exists(t.at("link-to-folder")));
    // exists follows the link, and a link to a missing target counts as absent.
    EXPECT_FALSE(exists(t.at("dangling")));
    // A path with an embedded NUL cannot reach a system call whole; it counts as absent rather
    // than being checked as the shorter path before the NUL, which does exist.
    EXPECT_FALSE(exists(std::string(folder) + std::string("\0", 1)));
}

/// A FIFO, for the cases where an open that waits would hang the caller.
std::string fifo(const TempFolder& t, const std::string& name) {
    // Mode 0600 keeps the FIFO to this user. A failed mkfifo fails the test, but the path is still
    // returned.
    const std::string path = t.at(name);
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
}

TEST(ReadWholeFile, ReadsEveryByte) {
    TempFolder t;
    // The pattern i*7 runs through all 256 byte values, NUL included, so a read that stops early,
    // drops bytes or stops at NUL shows.
    std::string big(200 * 1024, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    EXPECT_EQ(read_whole_file(t.file("big", big)), big);
}

// Only regular files are read, and opening never waits: a FIFO without a writer, a device.
TEST(ReadingOpens, RefuseWhatIsNoRegularFileWithoutWaiting) {
    TempFolder t;
    const std::string pipe = fifo(t, "origin.txt");
    std::filesystem::create_symlink(pipe, t.at("link-to-fifo"));
    struct Case {
        std::string path;
        const char* error;
    };
    // The error comes from the kind of thing opened. A FIFO and a link to one give ESPIPE, the
    // null device gives EINVAL and a folder gives EISDIR. Both reading functions must give the
    // same text.
    const Case cases[] = {
        {pipe, "Illegal seek (os error 29)"},
        {t.at("link-to-fifo"), "Illegal seek (os error 29)"},
        {"/dev/null", "Invalid argument (os error 22)"},
        {t.folder("d"), "Is a directory (os error 21)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_whole_file(c.path).error(), c.error) << c.path;
        EXPECT_EQ(open_for_reading(c.path).error(), c.error) << c.path;
    }
    // A link to a regular file is followed and its content is read.
    std::filesystem::create_symlink(t.file("plain", "kept"), t.at("link-to-file"));
    EXPECT_EQ(read_whole_file(t.at("link-to-file")), "kept");
}

/// Counts the opens that inotify saw on the watched paths since the last call.
class OpenWatch {
  public:
    // Non-blocking, so opens() stops when the queued events run out instead of waiting for more.
    OpenWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch() { ::close(fd_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    void watch(const std::string& path) {
        EXPECT_GE(::inotify_add_watch(fd_, path.c_str(), IN_OPEN), 0) << path;
    }
    int opens() {
        int count = 0;
        // Aligned for inotify_event so that a cast at the start of each event is valid.
        alignas(inotify_event) char buffer[4096];
        // Read returns -1 once the queue is empty, which ends the loop. Each buffer is walked by
        // the fixed header size plus the event's name length, since events vary in length.
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_OPEN) != 0) ++count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

  private:
    int fd_;
};

// Opening a FIFO or a device may have effects of its own: what is no regular file is refused by
// what its name leads to, before anything opens it, also behind a link named like the file.
TEST(ReadingOpens, NeverOpenWhatIsNoRegularFile) {
    TempFolder t;
    const std::string pipe = fifo(t, "pipe");
    const std::string folder = t.folder("d");
    // The link has a text file's name, so only what it leads to can show that it is a FIFO.
    std::filesystem::create_symlink(pipe, t.at("origin.txt"));
    std::filesystem::create_symlink(folder, t.at("folder-link"));
    OpenWatch watch;
    watch.watch(pipe);
    watch.watch(folder);
    // All three reading functions are tried on every path; any open of the FIFO or the folder,
    // direct or through a link, would raise the count.
    for (const std::string& path : {pipe, t.at("origin.txt"), folder, t.at("folder-link")}) {
        EXPECT_FALSE(read_whole_file(path)) << path;
        EXPECT_FALSE(read_file_up_to(path, 16)) << path;
        EXPECT_FALSE(open_for_reading(path)) << path;
    }
    EXPECT_EQ(watch.opens(), 0);

    // The watch does see opens: a regular file behind a link is read.
    const std::string plain = t.file("plain", "kept");
    std::filesystem::create_symlink(plain, t.at("plain-link"));
    watch.watch(plain);
    EXPECT_EQ(read_whole_file(t.at("plain-link")), "kept");
    // Exactly one open for one read, through a link, shows that the watch works and that
    // read_whole_file opens the file only once.
    EXPECT_EQ(watch.opens(), 1);
}

TEST(ReadingOpens, AFileTheOwnerMayNotReadGivesTheSystemText) {
    TempFolder t;
    const std::string secret = t.file("secret", "x");
    ::chmod(secret.c_str(), 0200);
    // The child runs with the owner-of-tree option, as the owner of the files; mode 0200 lets the
    // owner write but not read.
    const std::string seen = run_in_child({.owned_tree = t.path()}, [&] {
        auto whole = read_whole_file(secret);
        auto open = open_for_reading(secret);
        // Both results go into one string, so both calls' texts are checked at once in the parent.
        return (whole ? *whole : whole.error()) + " | " + (open ? "opened" : open.error());
    });
    EXPECT_EQ(seen, "Permission denied (os error 13) | Permission denied (os error 13)");
}

TEST(CreateFolders, MakesEveryMissingParentAndAcceptsAnExistingFolder) {
    TempFolder t;
    // Doubled and trailing slashes are accepted, and each missing level is made.
    ASSERT_TRUE(create_folders(t.at("a/b//c/")));
    EXPECT_TRUE(std::filesystem::is_directory(t.at("a/b/c")));
    // A folder that already exists, at any level, is success and not an error.
    EXPECT_TRUE(create_folders(t.at("a/b/c")));
    EXPECT_TRUE(create_folders(t.path()));

    std::filesystem::create_directory_symlink(t.at("a"), t.at("link"));
    // A link to a folder along the path is followed, so the new folder appears inside the link's
    // target.
    EXPECT_TRUE(create_folders(t.at("link/b/new")));
    EXPECT_TRUE(std::filesystem::is_directory(t.at("a/b/new")));
}

TEST(CreateFolders, AFileInTheWayIsAnError) {
    TempFolder t;
    t.file("f", "x");
    // A file at the path itself gives EEXIST, and a file standing where a parent should be gives
    // ENOTDIR.
    EXPECT_EQ(create_folders(t.at("f")).error(), "File exists (os error 17)");
    EXPECT_EQ(create_folders(t.at("f/below")).error(), "Not a directory (os error 20)");
    // The file in the way is left as it was.
    EXPECT_EQ(read_whole_file(t.at("f")), "x");
}

TEST(OpenForReading, AnOffsetBeyondWhatTheSystemTakesIsAnError) {
    TempFolder t;
    auto file = open_for_reading(t.file("r", "0123456789"));
    ASSERT_TRUE(file) << file.error();
    std::array<std::byte, 4> out{};
    // ~0ull is the largest unsigned offset, beyond what the system's offset takes, so the read
    // fails with EINVAL instead of returning bytes.
    EXPECT_EQ((*file)->read_at(~0ull, out).error(), "Invalid argument (os error 22)");
}

TEST(DeleteFile, DeletesReadOnlyFilesButNeverFolders) {
    TempFolder t;
    const std::string read_only = t.file("ro", "x");
    ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);
    // The folder has a file's name, so only its kind can lead to the refusal.
    const std::string folder = t.folder("Vellomark-MT5-EA_v1.ex5");

    // Mode 0444 does not stop the deletion: removing a name needs write access to the folder, not
    // to the file.
    EXPECT_TRUE(delete_file(read_only));
    EXPECT_FALSE(exists(read_only));
    EXPECT_EQ(delete_file(folder).error(), "Is a directory (os error 21)");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(DeleteFile, RemovesALinkButNotWhatItPointsAt) {
    TempFolder t;
    const std::string target = t.file("target", "keep");
    std::filesystem::create_symlink(target, t.at("link"));
    std::filesystem::create_symlink(t.at("nowhere"), t.at("dangling"));
    // Both a working link and a dangling one are removed as links; the target is never touched.
    EXPECT_TRUE(delete_file(t.at("link")));
    EXPECT_TRUE(delete_file(t.at("dangling")));
    EXPECT_EQ(read_whole_file(target), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(t.at("link")));
}

// A link to a folder stands for the folder: it is refused as the folder would be.
TEST(DeleteFile, ALinkToAFolderFailsAsAFolder) {
    TempFolder t;
    t.file("d/inside", "x");
    std::filesystem::create_directory_symlink(t.at("d"), t.at("Vellomark-MT5-EA_v2.ex5"));
    // The link is refused because it leads to a folder, and the link and the folder's content both
    // stay.
    EXPECT_EQ(delete_file(t.at("Vellomark-MT5-EA_v2.ex5")).error(), "Is a directory (os error 21)");
    EXPECT_TRUE(std::filesystem::is_symlink(t.at("Vellomark-MT5-EA_v2.ex5")));
    EXPECT_EQ(read_whole_file(t.at("d/inside")), "x");
}

TEST(DeleteFile, AReadOnlyFileGoesAlsoForItsOwner) {
    TempFolder t;
    const std::string read_only = t.file("ro", "x");
    ::chmod(read_only.c_str(), 0444);
    // As the owner rather than root, so only the owner's rights apply and a 0444 file still goes.
    const std::string seen = run_in_child({.owned_tree = t.path()}, [&] {
        auto deleted = delete_file(read_only);
        return deleted ? std::string("deleted") : deleted.error();
    });
    EXPECT_EQ(seen, "deleted");
    EXPECT_FALSE(exists(read_only));
}

// What installing over an existing name meets: only what may be written is replaceable; nothing
// is opened through a link, nor changed by the check.
TEST(CheckReplaceable, AsTheOwnerOfTheFiles) {
    TempFolder t;
    const std::string writable = t.file("writable", "old");
    const std::string read_only = t.file("read-only", "old");
    ::chmod(read_only.c_str(), 0444);
    t.folder("folder");
    std::filesystem::create_directory_symlink(t.at("folder"), t.at("link-to-folder"));
    const std::string victim = t.file("victim", "victim's");
    ::chmod(victim.c_str(), 0444);
    std::filesystem::create_symlink(victim, t.at("link-to-file"));
    std::filesystem::create_symlink(t.at("nowhere"), t.at("dangling"));
    fifo(t, "fifo");
    struct Case {
        const char* name;
        const char* answer;
    };
    // A missing name and a dangling link are ok, as nothing could be overwritten through them. A
    // link to a read-only file is ok too, since the link is replaced and not its target. A
    // read-only file gives EACCES, a folder or a link to one gives EISDIR, a FIFO gives ENXIO, and
    // a path below a file gives ENOTDIR.
    const Case cases[] = {
        {"missing", "ok"},
        {"writable", "ok"},
        {"read-only", "Permission denied (os error 13)"},
        {"folder", "Is a directory (os error 21)"},
        {"link-to-folder", "Is a directory (os error 21)"},
        {"link-to-file", "ok"},
        {"dangling", "ok"},
        {"fifo", "No such device or address (os error 6)"},
        {"writable/below", "Not a directory (os error 20)"},
    };
    // By path, and by name inside the open folder: the same answers.
    const std::string seen = run_in_child({.owned_tree = t.path()}, [&] {
        auto folder = open_folder(t.path());
        if (!folder) return folder.error();
        std::string out;
        for (const Case& c : cases) {
            auto checked = check_replaceable(t.at(c.name));
            const std::string answer = checked ? "ok" : checked.error();
            out += std::string(c.name) + ": " + answer + "\n";
            // A name with a slash is no single entry of the folder, so only the path form is
            // checked.
            if (std::string_view(c.name).find('/') != std::string_view::npos) continue;
            auto inside = (*folder)->check_replaceable(c.name);
            // Any difference is added to the output, so it no longer matches the expected string,
            // which is built from the answers alone.
            if ((inside ? "ok" : inside.error()) != answer) out += "  differs inside the folder\n";
        }
        return out;
    });
    std::string expected;
    for (const Case& c : cases) expected += std::string(c.name) + ": " + c.answer + "\n";
    EXPECT_EQ(seen, expected);
    // The check wrote nothing to the writable file, nothing through the link to the victim, and
    // made no file for the missing name.
    EXPECT_EQ(read_whole_file(writable), "old");
    EXPECT_EQ(read_whole_file(victim), "victim's");
    EXPECT_FALSE(exists(t.at("missing")));
}

// A private folder: made for this user alone, or refused when another user or link has it.
TEST(CreatePrivateFolders, MakesMode0700AndRefusesWhatIsNotPrivate) {
    TempFolder t;
    // With umask 022 a plain mkdir would give 0755, so a 0700 result must come from the function
    // itself.
    const mode_t old_mask = ::umask(022);
    ASSERT_TRUE(create_private_folders(t.at("a/b/cache")));
    ::umask(old_mask);
    // Every level made, parents included, is 0700, not only the last one.
    for (const char* made : {"a", "a/b", "a/b/cache"}) {
        struct stat info {};
        ASSERT_EQ(::stat(t.at(made).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
    const std::string shared = t.folder("shared");
    ::chmod(shared.c_str(), 0777);
    const std::string group = t.folder("group");
    ::chmod(group.c_str(), 0775);
    const std::string own = t.folder("own");
    ::chmod(own.c_str(), 0755);
    std::filesystem::create_directory_symlink(own, t.at("link"));
    t.file("file", "left alone");

    EXPECT_TRUE(create_private_folders(t.at("a/b/cache")));
    // A folder of mode 0755 is accepted, because others may read it but not write it; 0777 and
    // 0775 are refused.
    EXPECT_TRUE(create_private_folders(own));
    EXPECT_EQ(create_private_folders(shared).error(), "Permission denied (os error 13)");
    EXPECT_EQ(create_private_folders(group).error(), "Permission denied (os error 13)");
    // The link is refused with ELOOP, because it is not followed even though its target is
    // private.
    EXPECT_EQ(create_private_folders(t.at("link")).error(),
              "Too many levels of symbolic links (os error 40)");
    EXPECT_TRUE(create_private_folders(t.at("file")));
    EXPECT_EQ(read_whole_file(t.at("file")), "left alone");
    // A path below a file fails with ENOTDIR, and nothing is made.
    EXPECT_EQ(create_private_folders(t.at("file/below")).error(), "Not a directory (os error 20)");
}

TEST(CreatePrivateFolders, AFolderOfAnotherUserIsRefused) {
    // Changing the owner to another user needs root, so the test is skipped otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
    TempFolder t;
    const std::string theirs = t.folder("theirs");
    ::chmod(theirs.c_str(), 0755);
    // lchown gives the folder to another user without following any link; the mode stays 0755.
    ASSERT_EQ(::lchown(theirs.c_str(), vellomark::testing::kUnprivilegedId,
                       vellomark::testing::kUnprivilegedId),
              0);
    EXPECT_EQ(create_private_folders(theirs).error(), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace vellomark::platform
