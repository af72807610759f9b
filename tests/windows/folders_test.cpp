// The roaming application-data folder and the temporary folder, as the system reports them.
#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/windows/temp_folder.h"
#include "win_fixture.h"

namespace vellomark::platform {
namespace {

using vellomark::testing::narrow;
using vellomark::testing::running_under_wine;

std::string user_name() {
    wchar_t buffer[256];
    DWORD size = 256;
    return ::GetUserNameW(buffer, &size) ? narrow(std::wstring_view(buffer, size - 1)) : "";
}

TEST(TempFolder, IsWhatTheSystemReportsWithItsTrailingBackslash) {
    const auto temp = temp_folder();
    ASSERT_TRUE(temp);
    EXPECT_TRUE(temp->ends_with('\\')) << *temp;
    EXPECT_TRUE(exists(*temp));
    const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    if (::GetProcAddress(kernel32, "GetTempPath2W") == nullptr) {
        wchar_t buffer[MAX_PATH + 1];
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
        EXPECT_EQ(*temp, narrow(std::wstring_view(buffer, length)));
    }
    if (running_under_wine()) {
        // Wine 8 has no GetTempPath2W, so this is GetTempPathW's answer.
        EXPECT_EQ(*temp, "C:\\users\\" + user_name() + "\\Temp\\");
    }
}

/// How GetTempPath2W and GetTempPathW answer: the text and its length when it fits with its NUL,
/// else the size it needs.
DWORD answer(std::wstring_view text, DWORD size, LPWSTR buffer) {
    if (size <= text.size()) return static_cast<DWORD>(text.size() + 1);
    text.copy(buffer, text.size());
    buffer[text.size()] = L'\0';
    return static_cast<DWORD>(text.size());
}

const std::wstring kLongTemp = L"C:\\Users\\" + std::wstring(300, L'u') + L"\\Temp\\";
int stand_in_calls = 0;

DWORD WINAPI short_stand_in(DWORD size, LPWSTR buffer) {
    ++stand_in_calls;
    return answer(L"C:\\Windows\\SystemTemp\\", size, buffer);
}
DWORD WINAPI long_stand_in(DWORD size, LPWSTR buffer) {
    ++stand_in_calls;
    return answer(kLongTemp, size, buffer);
}
DWORD WINAPI failing_stand_in(DWORD, LPWSTR) {
    ++stand_in_calls;
    return 0;
}

// Stand-ins for GetTempPath2W, which Wine 8 lacks, so that the branch taken where the system has
// it runs too; without one, GetTempPathW answers.
TEST(TempFolder, ComesFromGetTempPath2WWhenThereIsOneElseFromGetTempPathW) {
    struct Case {
        windows::GetTempPath2WFunction temp_path_2;
        std::optional<std::string> expected;
        int calls;
    };
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    const Case cases[] = {
        {&short_stand_in, "C:\\Windows\\SystemTemp\\", 1},
        // Longer than the first buffer: asked again with the size it named.
        {&long_stand_in, narrow(kLongTemp), 2},
        {&failing_stand_in, std::nullopt, 1},
        {nullptr, narrow(std::wstring_view(buffer, length)), 0},
    };
    for (const Case& c : cases) {
        stand_in_calls = 0;
        EXPECT_EQ(windows::temp_folder_from(c.temp_path_2), c.expected);
        EXPECT_EQ(stand_in_calls, c.calls);
    }
}

TEST(RoamingAppDataFolder, IsTheKnownFolder) {
    const auto roaming = roaming_app_data_folder();
    ASSERT_TRUE(roaming);
    EXPECT_TRUE(exists(*roaming));
    wchar_t* expected = nullptr;
    ASSERT_EQ(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &expected), S_OK);
    EXPECT_EQ(*roaming, narrow(expected));
    ::CoTaskMemFree(expected);
    if (running_under_wine()) {
        EXPECT_EQ(*roaming, "C:\\users\\" + user_name() + "\\AppData\\Roaming");
    }
}

TEST(Join, IsTheBackslashRule) {
    EXPECT_EQ(join("C:\\a", "b"), "C:\\a\\b");
    EXPECT_EQ(join("C:\\a\\", "b"), "C:\\a\\b");
    EXPECT_EQ(join("C:/a/", "b"), "C:/a/b");
    EXPECT_EQ(join("", "MQL5"), "MQL5");
}

}  // namespace
}  // namespace vellomark::platform
