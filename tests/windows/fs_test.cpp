// Existence, whole-file reads, folders, reading by position, deletion, replaceability. Files
// made, flushed and renamed inside a folder: folder_test.cpp.
#include "platform/fs.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "links.h"
#include "platform/support/fs_contract_cases.h"
#include "win_fixture.h"

namespace vellomark::platform {
namespace {

using vellomark::testing::exists_no_follow;
using vellomark::testing::HeldOpen;
using vellomark::testing::running_as_unix_root;
using vellomark::testing::running_under_wine;
using vellomark::testing::TempFolder;

const std::string kAccessDenied = os_error_text(ERROR_ACCESS_DENIED);
const std::string kSharingViolation = os_error_text(ERROR_SHARING_VIOLATION);

// The cases both systems share, each with this system's result.
TEST(FsContract, HoldsOnThisSystem) { vellomark::testing::expect_fs_contract<TempFolder>(); }

TEST(Exists, CountsFilesAndFoldersAndEveryFailureAsAbsence) {
    TempFolder t;
    t.file("f.txt");
    const std::string folder = t.folder("d");
    EXPECT_TRUE(exists(folder + "\\"));
    EXPECT_TRUE(exists(t.path() + "/d/../f.txt"));
    EXPECT_TRUE(exists(t.file("ro.txt", "x", FILE_ATTRIBUTE_READONLY)));
    EXPECT_FALSE(exists(folder + std::string("\0", 1)));
}

TEST(Exists, SeesAFileThatAnotherHandleHoldsWithoutSharing) {
    TempFolder t;
    const std::string file = t.file("held.txt");
    const HeldOpen held(file, GENERIC_READ | GENERIC_WRITE, 0);
    EXPECT_TRUE(exists(file));
}

TEST(ReadWholeFile, ReadsEveryByte) {
    TempFolder t;
    std::string big(200 * 1024, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    EXPECT_EQ(read_whole_file(t.file("big", big)), big);
}

// A running terminal may hold its files open for writing; the read shares writing and
// deletion so that it is not refused.
TEST(ReadWholeFile, SharesTheFileWithAWriterAndADeleter) {
    TempFolder t;
    const std::string file = t.file("origin.txt", "content");
    {
        const HeldOpen writer(file, GENERIC_WRITE, FILE_SHARE_READ);
        EXPECT_EQ(read_whole_file(file), "content");
    }
    {
        const HeldOpen deleter(file, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        EXPECT_EQ(read_whole_file(file), "content");
    }
    const HeldOpen exclusive(file, GENERIC_READ, 0);
    EXPECT_EQ(read_whole_file(file).error(), kSharingViolation);
}

TEST(CreateFolders, MakesEveryMissingParentAndAcceptsAnExistingFolder) {
    TempFolder t;
    ASSERT_TRUE(create_folders(t.at("a\\b/c\\\\d\\")));
    EXPECT_TRUE(exists(t.at("a\\b\\c\\d")));
    EXPECT_TRUE(create_folders(t.at("a\\b")));
    EXPECT_TRUE(create_folders(t.path()));
    // A drive root cannot be created, but it is a folder that exists.
    EXPECT_TRUE(create_folders(t.path().substr(0, 3)));
}

TEST(CreateFolders, FailsWithTheSystemTextWhenAFileIsInTheWay) {
    TempFolder t;
    const std::string file = t.file("f");
    EXPECT_FALSE(create_folders(file + "\\below"));
    EXPECT_EQ(create_folders(std::string("a\0b", 3)).error(), os_error_text(ERROR_INVALID_NAME));
}

// What installing over an existing name meets: a file held open without shared writing or
// without shared deletion (the rename into place deletes the old file), a read-only file and a
// folder cannot be replaced; the check itself changes nothing.
TEST(CheckReplaceable, OnlyWhatMayBeWrittenAndDeletedIsReplaceable) {
    TempFolder t;
    const std::string plain = t.file("plain", "old");
    EXPECT_TRUE(check_replaceable(plain));
    EXPECT_TRUE(check_replaceable(t.at("missing")));
    EXPECT_EQ(check_replaceable(t.folder("Vellomark-MT5-EA_v1.ex5")).error(), kAccessDenied);
    EXPECT_EQ(check_replaceable(t.at("missing-folder\\A.ex5")).error(),
              os_error_text(ERROR_PATH_NOT_FOUND));
    struct Holder {
        DWORD access;
        DWORD share;
        bool replaceable;
    };
    const Holder holders[] = {
        {GENERIC_READ, FILE_SHARE_READ, false},
        {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, false},
        {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
    };
    for (const Holder& h : holders) {
        const HeldOpen terminal(plain, h.access, h.share);
        const auto checked = check_replaceable(plain);
        EXPECT_EQ(checked ? "replaceable" : checked.error(),
                  h.replaceable ? "replaceable" : kSharingViolation)
            << h.access << " " << h.share;
    }
    EXPECT_EQ(read_whole_file(plain), "old");
    if (!(running_under_wine() && running_as_unix_root())) {
        EXPECT_EQ(check_replaceable(t.file("ro", "keep", FILE_ATTRIBUTE_READONLY)).error(),
                  kAccessDenied);
    }
}

// Only files on a disk are read: a pipe or a device is refused at once, never waited on.
TEST(ReadingOpens, RefuseWhatIsNoFileOnADisk) {
    const std::wstring pipe_name =
        L"\\\\.\\pipe\\vellomark-test-" + std::to_wstring(::GetCurrentProcessId());
    // One instance of the pipe for each open below, none of them ever written to.
    HANDLE pipes[2];
    for (HANDLE& pipe : pipes) {
        pipe = ::CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND,
                                  PIPE_TYPE_BYTE | PIPE_WAIT, 2, 0, 0, 0, nullptr);
        ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    }
    const std::string invalid_function = os_error_text(ERROR_INVALID_FUNCTION);
    for (const std::string& path : {vellomark::testing::narrow(pipe_name), std::string("NUL")}) {
        EXPECT_EQ(read_whole_file(path).error(), invalid_function) << path;
        EXPECT_EQ(open_for_reading(path).error(), invalid_function) << path;
    }
    for (const HANDLE pipe : pipes) ::CloseHandle(pipe);
}

TEST(DeleteOneFile, NeverDeletesAFolderAsAFile) {
    TempFolder t;
    // Not even by the read-only retry.
    const std::string folder = t.folder("Vellomark-MT5-EA_v1.ex5");
    EXPECT_EQ(delete_file(folder).error(), kAccessDenied);
    EXPECT_TRUE(exists_no_follow(folder));
}

TEST(DeleteOneFile, AFileHeldWithoutSharedDeletionStays) {
    TempFolder t;
    const std::string file = t.file("held");
    {
        const HeldOpen held(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        EXPECT_EQ(delete_file(file).error(), kSharingViolation);
    }
    EXPECT_TRUE(exists_no_follow(file));
    EXPECT_TRUE(delete_file(file));
}

// The read-only retry marks the file deleted with FileDispositionInfoEx. Wine 8 answers that
// class with ERROR_INVALID_PARAMETER, so there the first error, access denied, is the result
// and the file stays; on Windows 10 1809 and later with NTFS the file goes.
TEST(DeleteOneFile, ReadOnlyFileTakesTheSecondKindOfDeletionWhereTheSystemHasIt) {
    TempFolder t;
    const std::string file = t.file("ro.ex5", "x", FILE_ATTRIBUTE_READONLY);
    const auto deleted = delete_file(file);
    if (running_under_wine()) {
        EXPECT_EQ(deleted.error(), kAccessDenied);
        EXPECT_TRUE(exists_no_follow(file));
    } else {
        EXPECT_TRUE(deleted) << deleted.error();
        EXPECT_FALSE(exists_no_follow(file));
    }
}

// A link to a folder stands for the folder; Wine 8 makes no links, so there this is skipped.
TEST(DeleteOneFile, ALinkToAFolderFailsAsAFolder) {
    TempFolder t;
    const std::string target = t.folder("elsewhere");
    if (!vellomark::testing::make_folder_symlink(t.at("Vellomark-MT5-EA_v2.ex5"), target)) {
        GTEST_SKIP() << "this system makes no symbolic links";
    }
    EXPECT_EQ(delete_file(t.at("Vellomark-MT5-EA_v2.ex5")).error(), kAccessDenied);
    EXPECT_TRUE(exists_no_follow(t.at("Vellomark-MT5-EA_v2.ex5")));
}

TEST(CreatePrivateFolders, MakesMissingFoldersAndLeavesAFileInTheWay) {
    TempFolder t;
    ASSERT_TRUE(create_private_folders(t.at("a\\b\\vellomark-manager")));
    EXPECT_TRUE(exists(t.at("a\\b\\vellomark-manager")));
    EXPECT_TRUE(create_private_folders(t.at("a\\b\\vellomark-manager")));
    const std::string file = t.file("vellomark-manager", "left alone");
    EXPECT_TRUE(create_private_folders(file));
    EXPECT_EQ(read_whole_file(file), "left alone");
}

}  // namespace
}  // namespace vellomark::platform
