// Existence, whole-file reads, folders, file writing, reading by position, deletion and renaming.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/fs.h"
#include "temp_folder.h"

namespace vellomark::platform {
namespace {

using ::testing::HasSubstr;
using vellomark::testing::TempFolder;

std::span<const std::byte> bytes(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

TEST(OsErrorText, IsTheSystemMessageThenTheCode) {
    EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(os_error_text(EISDIR), "Is a directory (os error 21)");
    EXPECT_THAT(os_error_text(99999), HasSubstr(" (os error 99999)"));
    errno = ENOTDIR;
    EXPECT_EQ(last_os_error_text(), "Not a directory (os error 20)");
}

TEST(Exists, FollowsLinksAndCountsEveryFailureAsAbsence) {
    TempFolder t;
    const std::string file = t.file("f.txt", "x");
    const std::string folder = t.folder("d");
    std::filesystem::create_symlink(folder, t.at("link-to-folder"));
    std::filesystem::create_symlink(t.at("missing"), t.at("dangling"));
    EXPECT_TRUE(exists(file));
    EXPECT_TRUE(exists(folder));
    EXPECT_TRUE(exists(t.at("link-to-folder")));
    EXPECT_FALSE(exists(t.at("dangling")));
    EXPECT_FALSE(exists(t.at("missing")));
    EXPECT_FALSE(exists(t.at("f.txt/below")));
    EXPECT_FALSE(exists(std::string(folder) + std::string("\0", 1)));
    EXPECT_FALSE(exists(""));
}

TEST(ReadWholeFile, ReadsEveryByteOrGivesTheSystemText) {
    TempFolder t;
    std::string big(200 * 1024, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    EXPECT_EQ(read_whole_file(t.file("big", big)), big);
    EXPECT_EQ(read_whole_file(t.file("empty")), "");
    EXPECT_EQ(read_whole_file(t.at("missing")).error(), "No such file or directory (os error 2)");
    EXPECT_EQ(read_whole_file(t.folder("d")).error(), "Is a directory (os error 21)");
    EXPECT_EQ(read_whole_file(std::string("a\0b", 3)).error(), "Invalid argument (os error 22)");
}

TEST(CreateFolders, MakesEveryMissingParentAndAcceptsAnExistingFolder) {
    TempFolder t;
    ASSERT_TRUE(create_folders(t.at("a/b//c/")));
    EXPECT_TRUE(std::filesystem::is_directory(t.at("a/b/c")));
    EXPECT_TRUE(create_folders(t.at("a/b/c")));
    EXPECT_TRUE(create_folders(t.path()));

    std::filesystem::create_directory_symlink(t.at("a"), t.at("link"));
    EXPECT_TRUE(create_folders(t.at("link/b/new")));
    EXPECT_TRUE(std::filesystem::is_directory(t.at("a/b/new")));
}

TEST(CreateFolders, AFileInTheWayIsAnError) {
    TempFolder t;
    t.file("f", "x");
    EXPECT_EQ(create_folders(t.at("f")).error(), "File exists (os error 17)");
    EXPECT_EQ(create_folders(t.at("f/below")).error(), "Not a directory (os error 20)");
    EXPECT_EQ(create_folders("").error(), "No such file or directory (os error 2)");
    EXPECT_EQ(read_whole_file(t.at("f")), "x");
}

TEST(CreateFile, CreatesOrEmptiesWithMode0644) {
    TempFolder t;
    const mode_t old_mask = ::umask(022);
    const std::string path = t.file("out", "old content that is longer");
    auto file = create_file(path);
    ::umask(old_mask);
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE((*file)->write(bytes("new ")));
    ASSERT_TRUE((*file)->write(bytes("text")));
    ASSERT_TRUE((*file)->close());
    EXPECT_EQ(read_whole_file(path), "new text");

    auto fresh = create_file(t.at("fresh"));
    ASSERT_TRUE(fresh);
    fresh->reset();  // the destructor closes
    struct stat info {};
    ASSERT_EQ(::stat(t.at("fresh").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(CreateFile, ErrorsAreTheSystemText) {
    TempFolder t;
    EXPECT_EQ(create_file(t.at("missing/out")).error(), "No such file or directory (os error 2)");
    EXPECT_EQ(create_file(t.folder("d")).error(), "Is a directory (os error 21)");
    auto file = create_file(t.at("x"));
    ASSERT_TRUE(file);
    ASSERT_TRUE((*file)->close());
    EXPECT_EQ((*file)->close().error(), "Bad file descriptor (os error 9)");
    EXPECT_EQ((*file)->write(bytes("late")).error(), "Bad file descriptor (os error 9)");
}

TEST(OpenForReading, ReadsAtAnyOffsetAndShortOnlyAtTheEnd) {
    TempFolder t;
    auto file = open_for_reading(t.file("r", "0123456789"));
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ((*file)->size(), 10u);
    std::array<std::byte, 4> out{};
    EXPECT_EQ((*file)->read_at(3, out), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), 4), "3456");
    EXPECT_EQ((*file)->read_at(8, out), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), 2), "89");
    EXPECT_EQ((*file)->read_at(10, out), 0u);
    EXPECT_EQ((*file)->read_at(1000, out), 0u);
    EXPECT_EQ((*file)->read_at(~0ull, out).error(), "Invalid argument (os error 22)");

    EXPECT_EQ(open_for_reading(t.at("none")).error(), "No such file or directory (os error 2)");
    EXPECT_EQ(open_for_reading(t.folder("d")).error(), "Is a directory (os error 21)");
}

TEST(DeleteFile, DeletesFilesEvenReadOnlyButNeverFolders) {
    TempFolder t;
    const std::string file = t.file("f", "x");
    const std::string read_only = t.file("ro", "x");
    ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);
    const std::string folder = t.folder("Vellomark-MT5-EA_v1.ex5");

    EXPECT_TRUE(delete_file(file));
    EXPECT_TRUE(delete_file(read_only));
    EXPECT_FALSE(exists(file));
    EXPECT_FALSE(exists(read_only));
    EXPECT_EQ(delete_file(folder).error(), "Is a directory (os error 21)");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(delete_file(file).error(), "No such file or directory (os error 2)");
}

TEST(DeleteFile, RemovesALinkButNotWhatItPointsAt) {
    TempFolder t;
    const std::string target = t.file("target", "keep");
    std::filesystem::create_symlink(target, t.at("link"));
    EXPECT_TRUE(delete_file(t.at("link")));
    EXPECT_EQ(read_whole_file(target), "keep");
}

TEST(RenameFile, ReplacesTheTargetOrGivesTheSystemText) {
    TempFolder t;
    const std::string from = t.file("part", "new");
    const std::string to = t.file("final", "old");
    ASSERT_TRUE(rename_file(from, to));
    EXPECT_FALSE(exists(from));
    EXPECT_EQ(read_whole_file(to), "new");
    EXPECT_EQ(rename_file(from, to).error(), "No such file or directory (os error 2)");
    EXPECT_EQ(read_whole_file(to), "new");
}

}  // namespace
}  // namespace vellomark::platform
