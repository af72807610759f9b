// uninstall_ea with the Windows file system's own refusals.
#include "mt5/uninstall_ea.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/fs.h"
#include "win_fixture.h"

namespace vellomark::mt5 {
namespace {

using vellomark::testing::HeldOpen;
using vellomark::testing::narrow;
using vellomark::testing::running_under_wine;
using vellomark::testing::TempFolder;
using vellomark::testing::wide;

const std::string kAccessDenied = platform::os_error_text(ERROR_ACCESS_DENIED);

/// A terminal folder "T" with an Experts folder, and what is left in Experts afterwards.
struct Terminal {
    TempFolder temp;
    std::string path = temp.folder("T");
    std::string experts = temp.folder("T\\MQL5\\Experts");

    void add(std::string_view name, DWORD attributes = FILE_ATTRIBUTE_NORMAL) const {
        temp.file("T\\MQL5\\Experts\\" + std::string(name), "x", attributes);
    }
    /// Entry names in the order the system lists them, dots left out.
    [[nodiscard]] std::vector<std::string> left() const {
        std::vector<std::string> names;
        for (const auto& e :
             std::filesystem::directory_iterator(std::filesystem::path(wide(experts)))) {
            names.push_back(narrow(e.path().filename().wstring()));
        }
        return names;
    }
};

const CommandEnv kEnv{};

// Matched on the name with U+FFFD in place of an unpaired surrogate, deleted by the system's
// own UTF-16 name.
TEST(UninstallEa, DeletesAProductFileWhoseNameHasAnUnpairedSurrogate) {
    Terminal t;
    const std::wstring name = std::wstring(L"Vellomark-MT5-EA_v1") + wchar_t(0xDC01) + L".ex5";
    const HANDLE h = ::CreateFileW((wide(t.experts) + L"\\" + name).c_str(), GENERIC_WRITE, 0,
                                   nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) GTEST_SKIP() << "this file system refuses the name";
    ::CloseHandle(h);
    EXPECT_EQ(uninstall_ea(kEnv, t.path), "Deleted 1 file(s)");
    EXPECT_TRUE(t.left().empty());
}

// The page passes back the path the scan showed: an unpaired surrogate in the terminal folder's
// name shows as U+FFFD, and that path still leads to the folder (never to one of that spelling).
TEST(UninstallEa, ReachesATerminalFolderWhoseNameHasAnUnpairedSurrogate) {
    TempFolder temp;
    const std::wstring folder = wide(temp.path()) + L"\\T" + wchar_t(0xDC01);
    if (!::CreateDirectoryW(folder.c_str(), nullptr)) GTEST_SKIP() << "the name is refused";
    std::filesystem::create_directories(std::filesystem::path(folder + L"\\MQL5\\Experts"));
    const HANDLE h =
        ::CreateFileW((folder + L"\\MQL5\\Experts\\Vellomark-MT5-EA_v1.ex5").c_str(), GENERIC_WRITE,
                      0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ::CloseHandle(h);
    const std::string shown = narrow(folder);  // U+FFFD for the surrogate, as the scan shows it
    EXPECT_EQ(uninstall_ea(kEnv, shown), "Deleted 1 file(s)");
    EXPECT_EQ(uninstall_ea(kEnv, shown).error(), "No Vellomark files found to uninstall");
    std::size_t folders = 0;
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(wide(temp.path())))) {
        if (e.is_directory()) ++folders;
    }
    EXPECT_EQ(folders, 1U);
}

TEST(UninstallEa, DeletesEaAndLibraryFilesOnly) {
    Terminal t;
    // Windows names ignore case, so the case variants carry their own versions.
    const std::vector<std::string> kept = {"Vellomark-MT5-EA_v9.EX5",
                                           "vellomark-MT5-EA_v8.ex5",
                                           "Vellomark-MT5-EA_v1.2.dll",
                                           "Vellomark-MT5-DLL_v1.2.ex5",
                                           "Other-EA.ex5",
                                           "Vellomark-MT5-EA_v1.2.ex5.bak"};
    for (const std::string& name : kept) t.add(name);
    t.add("Vellomark-MT5-EA_v1.2.ex5");
    t.add("Vellomark-MT5-DLL_v1.2.dll");
    t.temp.file("T\\MQL5\\Experts\\old\\Vellomark-MT5-EA_v1.0.ex5");
    const auto result = uninstall_ea(kEnv, t.path + "\\");
    EXPECT_EQ(result, "Deleted 2 file(s)") << (result ? "" : result.error());
    auto left = t.left();
    auto expected = kept;
    expected.push_back("old");
    std::ranges::sort(left);
    std::ranges::sort(expected);
    EXPECT_EQ(left, expected);
}

TEST(UninstallEa, MissingOrUnlistableExperts) {
    TempFolder t;
    t.folder("no-experts\\MQL5");
    EXPECT_EQ(uninstall_ea(kEnv, t.at("no-experts")).error(), "Experts directory not found");
    EXPECT_EQ(uninstall_ea(kEnv, t.at("missing")).error(), "Experts directory not found");
    t.file("F\\MQL5\\Experts", "not a folder");
    const auto listing = platform::list_folder(t.at("F\\MQL5\\Experts"));
    ASSERT_FALSE(listing);
    EXPECT_EQ(uninstall_ea(kEnv, t.at("F")).error(),
              "Failed to read Experts directory: " + listing.error());
}

// DeleteFileW refuses a folder with access denied, and so does the retry, which never opens
// folders: the command stops there; what went before stays deleted, what comes after stays.
TEST(UninstallEa, AFolderNamedLikeAnEaFileStopsTheCommand) {
    Terminal t;
    for (const char* name : {"Vellomark-MT5-EA_v1.ex5", "Vellomark-MT5-DLL_a.dll",
                             "Vellomark-MT5-EA_v3.ex5", "Vellomark-MT5-DLL_c.dll"}) {
        t.add(name);
    }
    const std::string blocker = "Vellomark-MT5-EA_v2.ex5";
    t.temp.folder("T\\MQL5\\Experts\\" + blocker);
    const auto order = t.left();
    const auto at = std::ranges::find(order, blocker);

    EXPECT_EQ(uninstall_ea(kEnv, t.path).error(),
              "Failed to delete " + blocker + ": " + kAccessDenied);
    EXPECT_EQ(t.left(), std::vector<std::string>(at, order.end()));
}

// The retry for read-only files needs FileDispositionInfoEx, which Wine 8 refuses with
// ERROR_INVALID_PARAMETER: there the command reports the first error, access denied.
TEST(UninstallEa, ReadOnlyFileWhereTheSystemOffersTheSecondKindOfDeletion) {
    Terminal t;
    t.add("Vellomark-MT5-EA_v1.ex5", FILE_ATTRIBUTE_READONLY);
    const auto result = uninstall_ea(kEnv, t.path);
    if (running_under_wine()) {
        EXPECT_EQ(result.error(), "Failed to delete Vellomark-MT5-EA_v1.ex5: " + kAccessDenied);
        EXPECT_EQ(t.left(), std::vector<std::string>{"Vellomark-MT5-EA_v1.ex5"});
    } else {
        EXPECT_EQ(result, "Deleted 1 file(s)");
        EXPECT_TRUE(t.left().empty());
    }
}

TEST(UninstallEa, AFileHeldOpenWithoutSharedDeletionStopsTheCommand) {
    Terminal t;
    t.add("Vellomark-MT5-EA_v1.ex5");
    const HeldOpen running_terminal(t.experts + "\\Vellomark-MT5-EA_v1.ex5", GENERIC_READ,
                                    FILE_SHARE_READ);
    EXPECT_EQ(uninstall_ea(kEnv, t.path).error(),
              "Failed to delete Vellomark-MT5-EA_v1.ex5: " +
                  platform::os_error_text(ERROR_SHARING_VIOLATION));
}

TEST(UninstallEa, AnEmptyPathMeansTheCurrentFolder) {
    Terminal t;
    t.add("Vellomark-MT5-DLL.dll");
    wchar_t previous[MAX_PATH + 1];
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH + 1, previous);
    ASSERT_TRUE(length > 0 && length <= MAX_PATH);
    ASSERT_TRUE(::SetCurrentDirectoryW(wide(t.path).c_str()));
    const auto result = uninstall_ea(kEnv, "");
    ::SetCurrentDirectoryW(previous);
    EXPECT_EQ(result, "Deleted 1 file(s)");
    EXPECT_TRUE(t.left().empty());
}

}  // namespace
}  // namespace vellomark::mt5
