/// @brief Access lists opened up for tests, as another program could have left them.
#pragma once

#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <string>

#include "win_fixture.h"

namespace vellomark::testing {

/// Grants everyone the right to add files, as another program could have.
inline void let_everyone_add_files(const std::string& folder) {
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder; READ_CONTROL and WRITE_DAC are
    // just enough to read and replace its access list.
    const HANDLE h = ::CreateFileW(wide(folder).c_str(), READ_CONTROL | WRITE_DAC,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    PACL old_dacl = nullptr;
    PSECURITY_DESCRIPTOR old = nullptr;
    // old_dacl points into the descriptor `old`, so `old` is freed only after SetEntriesInAclW has
    // built the new list from it.
    ASSERT_EQ(::GetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &old_dacl, nullptr, &old),
              ERROR_SUCCESS);
    PSID everyone = nullptr;
    ASSERT_TRUE(::ConvertStringSidToSidW(L"S-1-1-0", &everyone));
    EXPLICIT_ACCESSW grant{};
    // Only the right to add files, and NO_INHERITANCE keeps it off the folder's children.
    grant.grfAccessPermissions = FILE_ADD_FILE;
    grant.grfAccessMode = GRANT_ACCESS;
    grant.grfInheritance = NO_INHERITANCE;
    grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    grant.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
    PACL new_dacl = nullptr;
    // Builds a new list holding the old entries plus this grant; it is released with LocalFree.
    ASSERT_EQ(::SetEntriesInAclW(1, &grant, old_dacl, &new_dacl), ERROR_SUCCESS);
    // EXPECT rather than ASSERT, so a refusal still lets the frees and CloseHandle below run.
    EXPECT_EQ(::SetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                new_dacl, nullptr),
              ERROR_SUCCESS);
    ::LocalFree(new_dacl);
    ::LocalFree(everyone);
    ::LocalFree(old);
    ::CloseHandle(h);
}

}  // namespace vellomark::testing
