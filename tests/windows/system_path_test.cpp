// The paths the file calls hand to the system: long ones in their verbatim form.
#include "platform/windows/system_path.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/folder.h"
#include "platform/fs.h"
#include "win_fixture.h"

namespace vellomark::platform::windows {
namespace {

using vellomark::testing::narrow;
using vellomark::testing::TempFolder;

const std::wstring kLong(300, L'x');

std::wstring current_folder() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH + 1, buffer);
    return std::wstring(buffer, length);
}

TEST(SystemPath, LongPathsAreMadeFullAndVerbatimOthersStayAsTheyAre) {
    struct Case {
        std::wstring path;
        std::wstring expected;
    };
    const std::wstring folder = current_folder();
    const std::wstring here = folder.ends_with(L'\\') ? folder : folder + L'\\';
    const Case cases[] = {
        {L"C:\\a\\..\\b/c", L"C:\\a\\..\\b/c"},
        {L"C:\\" + kLong + L"\\A.ex5", L"\\\\?\\C:\\" + kLong + L"\\A.ex5"},
        // Separators, "." and ".." as the system would have taken them without the prefix.
        {L"C:/" + kLong + L"/./sub/../A.ex5", L"\\\\?\\C:\\" + kLong + L"\\A.ex5"},
        {L"C:\\" + kLong + L"\\\\\\A.ex5", L"\\\\?\\C:\\" + kLong + L"\\A.ex5"},
        {L"\\\\server\\share\\" + kLong, L"\\\\?\\UNC\\server\\share\\" + kLong},
        {L"//server/share/" + kLong, L"\\\\?\\UNC\\server\\share\\" + kLong},
        {kLong + L"\\A.ex5", L"\\\\?\\" + here + kLong + L"\\A.ex5"},
        // Verbatim and device paths are the system's own already: nothing is changed in them.
        {L"\\\\?\\C:\\" + kLong + L"\\..\\x", L"\\\\?\\C:\\" + kLong + L"\\..\\x"},
        {L"\\\\.\\C:\\" + kLong, L"\\\\.\\C:\\" + kLong},
        {L"\\??\\C:\\" + kLong, L"\\??\\C:\\" + kLong},
    };
    ASSERT_TRUE(here.size() >= 3 && here[1] == L':') << narrow(here);
    for (const Case& c : cases) {
        EXPECT_EQ(system_path(narrow(c.path)), c.expected) << narrow(c.path);
    }
    EXPECT_EQ(system_path(std::string("C:\\a\0b", 6)), std::nullopt);
}

TEST(SystemPath, TheLimitIsWhereCreateDirectoryStops) {
    const std::wstring below = L"C:\\" + std::wstring(kClassicPathLimit - 4, L'a');
    ASSERT_EQ(below.size(), kClassicPathLimit - 1);
    EXPECT_EQ(system_path(narrow(below)), below);
    EXPECT_EQ(system_path(narrow(below + L"b")), L"\\\\?\\" + below + L"b");
}

// Wine does not hold paths to 260 units, so here this shows only that the verbatim forms reach
// the right files; on Windows without long paths enabled it is what makes these calls work.
TEST(SystemPath, EveryFileCallWorksOnAPathLongerThan260) {
    TempFolder t;
    std::string folder = t.path();
    while (folder.size() <= 300) folder += "\\folder of a long path";
    ASSERT_TRUE(create_folders(folder));
    EXPECT_TRUE(exists(folder));
    auto opened = open_folder(folder);
    ASSERT_TRUE(opened) << opened.error();
    Folder& held = **opened;
    auto made = held.create_staging_file();
    ASSERT_TRUE(made) << made.error();
    ASSERT_TRUE(made->file->write(std::as_bytes(std::span("new", 3))));
    ASSERT_TRUE(made->file->close());
    ASSERT_TRUE(held.sync_file(made->name));
    const std::string target = folder + "\\Vellomark-MT5-EA_v1.ex5";
    ASSERT_GT(target.size(), 260u);
    EXPECT_TRUE(check_replaceable(target));
    ASSERT_TRUE(held.put_in_place(made->name, "Vellomark-MT5-EA_v1.ex5"));
    EXPECT_TRUE(check_replaceable(target));
    EXPECT_EQ(read_whole_file(target), "new");
    auto reader = open_for_reading(target);
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_EQ((*reader)->size(), 3u);
    reader->reset();
    auto listing = list_folder(folder);
    ASSERT_TRUE(listing) << listing.error();
    DirEntry entry;
    ASSERT_TRUE((*listing)->next(entry));
    EXPECT_EQ(entry.native_path, target);
    EXPECT_FALSE((*listing)->next(entry));
    opened->reset();
    EXPECT_TRUE(delete_file(target));
    EXPECT_FALSE(exists(target));
    EXPECT_TRUE(create_private_folders(folder + "\\vellomark-manager"));
    EXPECT_TRUE(open_private_folder(folder + "\\vellomark-manager"));
}

}  // namespace
}  // namespace vellomark::platform::windows
