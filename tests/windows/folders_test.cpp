// The roaming application-data folder and the temporary folder, as the system reports them.
#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/paths.h"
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
