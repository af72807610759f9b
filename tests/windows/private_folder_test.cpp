// Whether a folder is the user's alone: owner and access list, as a table of descriptors and on
// folders of this system.
#include "platform/windows/private_folder.h"

#include <gtest/gtest.h>
// After windows.h:
#include <sddl.h>

#include <cctype>
#include <string>

#include "grant_everyone.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "win_fixture.h"

namespace vellomark::platform::windows {
namespace {

using vellomark::testing::TempFolder;
using vellomark::testing::wide;

// kUser is the account passed to is_private as the user; kOther is a different account of the same
// form.
const std::string kUser = "S-1-5-21-1-2-3-1001";
const std::string kOther = "S-1-5-21-1-2-3-1002";
// What the system gives a profile's folders, %TEMP% among them.
const std::string kProfile = "(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + kUser + ")";

// One descriptor case: what labels it and becomes its test name, sddl is the descriptor as SDDL
// text, and is_private is the expected verdict.
struct Case {
    const char* what;
    std::string sddl;
    bool is_private;
};

// Each what must stay unique after case_name reduces it to letters and digits, because
// parameterized test names may not repeat.
const Case kCases[] = {
    {"a profile folder", "O:" + kUser + "D:" + kProfile, true},
    {"Wine's temporary folder: everyone reads",
     "O:" + kUser + "D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + kUser + ")(A;OICI;0x1200a9;;;WD)", true},
    {"made by an elevated run", "O:BAD:" + kProfile, true},
    {"owned by the system", "O:SYD:" + kProfile, true},
    {"owned by another user", "O:" + kOther + "D:" + kProfile, false},
    {"owned by everyone", "O:WDD:" + kProfile, false},
    {"everyone may write", "O:" + kUser + "D:" + kProfile + "(A;OICI;0x1301ff;;;WD)", false},
    {"everyone may add a file", "O:" + kUser + "D:" + kProfile + "(A;;0x2;;;WD)", false},
    {"another user may add a folder", "O:" + kUser + "D:" + kProfile + "(A;;0x4;;;" + kOther + ")",
     false},
    {"authenticated users may delete entries", "O:" + kUser + "D:" + kProfile + "(A;;0x40;;;AU)",
     false},
    {"users may delete the folder", "O:" + kUser + "D:" + kProfile + "(A;;SD;;;BU)", false},
    {"users may change the access list", "O:" + kUser + "D:" + kProfile + "(A;;WD;;;BU)", false},
    {"users may take it over", "O:" + kUser + "D:" + kProfile + "(A;;WO;;;BU)", false},
    {"users read and list", "O:" + kUser + "D:" + kProfile + "(A;OICI;0x1200a9;;;BU)", true},
    // What is made in the folder would be others' to write.
    {"inherited write for everyone", "O:" + kUser + "D:" + kProfile + "(A;OICIIO;GA;;;WD)", false},
    {"inherited write for the creator", "O:" + kUser + "D:" + kProfile + "(A;OICIIO;GA;;;CO)",
     true},
    {"owner rights", "O:" + kUser + "D:" + kProfile + "(A;;FA;;;OW)", true},
    // A denial before a grant is not weighed: refused all the same.
    {"denied and granted", "O:" + kUser + "D:(D;;FA;;;WD)" + kProfile + "(A;;FA;;;WD)", false},
    {"no entries: nobody may do anything", "O:" + kUser + "D:", true},
};

class IsPrivate : public ::testing::TestWithParam<Case> {};

TEST_P(IsPrivate, OwnerAndWritersDecide) {
    const Case& c = GetParam();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
        wide(c.sddl).c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        << c.sddl;
    PSID owner = nullptr;
    BOOL owner_defaulted = FALSE;
    PACL dacl = nullptr;
    BOOL present = FALSE;
    BOOL dacl_defaulted = FALSE;
    ASSERT_TRUE(::GetSecurityDescriptorOwner(descriptor, &owner, &owner_defaulted));
    // present is false when the SDDL has no D: part. "D:" with no entries gives a present but
    // empty list, which differs from having no list at all.
    ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &dacl_defaulted));
    PSID user = nullptr;
    ASSERT_TRUE(::ConvertStringSidToSidW(wide(kUser).c_str(), &user));
    // A missing access list is passed as nullptr, which is the case the separate test below
    // expects to be open to everyone.
    EXPECT_EQ(is_private(owner, present ? dacl : nullptr, user), c.is_private) << c.sddl;
    ::LocalFree(user);
    ::LocalFree(descriptor);
}

std::string case_name(const ::testing::TestParamInfo<Case>& test) {
    std::string name;
    for (const char* p = test.param.what; *p != '\0'; ++p) {
        // Keeps only letters and digits. The cast to unsigned char keeps bytes above 127 valid for
        // isalnum; for example, "owned by the system" becomes "ownedbythesystem".
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Descriptors, IsPrivate, ::testing::ValuesIn(kCases), case_name);

// No access list at all lets everyone do anything.
TEST(IsPrivate, NoAccessListIsEveryonesFolder) {
    PSID user = nullptr;
    ASSERT_TRUE(::ConvertStringSidToSidW(wide(kUser).c_str(), &user));
    // The user's own SID serves as owner here, so only the missing list decides the result.
    EXPECT_FALSE(is_private(user, nullptr, user));
    ::LocalFree(user);
}

// Computed once during static initialization; the refusals below compare their error text with it.
const std::string kAccessDenied = os_error_text(ERROR_ACCESS_DENIED);

TEST(CreatePrivateFolders, TheUsersTemporaryFolderAndWhatIsMadeInItPass) {
    // The real temporary folder, as the platform layer reports it, must itself pass the check.
    const auto temp = temp_folder();
    ASSERT_TRUE(temp);
    EXPECT_TRUE(check_private_folder(*temp));
    TempFolder t;
    // Parent folders are made as well, because "a" does not yet exist in the fresh temporary
    // folder.
    EXPECT_TRUE(create_private_folders(t.at("a\\vellomark-manager")));
}

TEST(CreatePrivateFolders, AFolderEveryoneMayWriteIsRefused) {
    TempFolder t;
    const std::string cache = t.folder("vellomark-manager");
    vellomark::testing::let_everyone_add_files(cache);
    // The folder already exists, yet create_private_folders must refuse it because of the widened
    // access, not accept it as already there.
    EXPECT_EQ(create_private_folders(cache).error(), kAccessDenied);
    // Whatever is made in it, however deep, is the others' too.
    EXPECT_EQ(check_private_folder(cache).error(), kAccessDenied);
}

// scripts/test-windows makes a folder that another Unix user owns, which Wine reports as owned
// by another account.
TEST(CreatePrivateFolders, AFolderAnotherAccountOwnsIsRefused) {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = ::GetEnvironmentVariableW(L"VELLOMARK_FOREIGN_FOLDER", buffer, MAX_PATH + 1);
    // GetEnvironmentVariableW returns 0 when the variable is unset, and the needed size when the
    // buffer is too small, so both cases skip.
    if (n == 0 || n > MAX_PATH) GTEST_SKIP() << "VELLOMARK_FOREIGN_FOLDER is not set";
    const std::string folder = vellomark::testing::narrow(std::wstring_view(buffer, n));
    EXPECT_EQ(create_private_folders(folder).error(), kAccessDenied);
}

}  // namespace
}  // namespace vellomark::platform::windows
