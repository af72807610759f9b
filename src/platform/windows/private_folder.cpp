/*
 * Decides whether a folder belongs to the current user alone. check_private_folder opens the
 * folder entry without following a reparse point and refuses links and junctions. It reads the
 * owner and access list with GetSecurityInfo, gets this process's user SID through token_user, and
 * hands all three to is_private. is_private accepts an owner that is the user, the local system or
 * the administrators. It then walks each access entry and fails on any allowing entry that grants
 * a right in kWriteRights to a SID that is_trusted_writer does not accept.
 */
#include "platform/windows/private_folder.h"

// After windows.h:
#include <aclapi.h>

#include <memory>
#include <vector>

#include "platform/fs.h"
#include "platform/windows/open_file.h"

namespace vellomark::platform::windows {
namespace {

struct LocalFreer {
    void operator()(void* memory) const { ::LocalFree(memory); }
};

/// What lets someone plant or change what the folder holds, or take the folder over.
constexpr ACCESS_MASK kWriteRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                                     DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

bool is_trusted_owner(PSID sid, PSID user) {
    return ::EqualSid(sid, user) || ::IsWellKnownSid(sid, WinLocalSystemSid) ||
           ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

/// May write: the owner, and the entries that stand for whoever owns the folder or its entries.
bool is_trusted_writer(PSID sid, PSID user) {
    return is_trusted_owner(sid, user) || ::IsWellKnownSid(sid, WinCreatorOwnerSid) ||
           ::IsWellKnownSid(sid, WinCreatorOwnerRightsSid);
}

/// The user this process runs as, in a buffer that holds the SID.
std::expected<std::vector<char>, std::string> token_user() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) {
        return std::unexpected(last_os_error_text());
    }
    const UniqueHandle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    // The first GetTokenInformation call only reports the size needed, and its failure is
    // expected. A size still zero means it failed for another reason, and the error text is
    // returned.
    std::vector<char> buffer(size);
    if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
        return std::unexpected(last_os_error_text());
    }
    return buffer;
}

}  // namespace

bool is_private(PSID owner, const ACL* dacl, PSID user) {
    if (owner == nullptr || !is_trusted_owner(owner, user)) return false;
    // A null DACL grants everyone full access, so it is refused rather than read as an empty list.
    if (dacl == nullptr) return false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* raw = nullptr;
        // An entry that cannot be read fails the whole check instead of being skipped.
        if (!::GetAce(const_cast<ACL*>(dacl), i, &raw)) return false;
        const auto* header = static_cast<const ACE_HEADER*>(raw);
        switch (header->AceType) {
            // The same layout: header, mask, SID.
            case ACCESS_ALLOWED_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
                auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
                if ((ace->Mask & kWriteRights) != 0 &&
                    !is_trusted_writer(static_cast<PSID>(&ace->SidStart), user)) {
                    return false;
                }
                break;
            }
            // Directory-service entries have no business on a folder; whom they name is not read.
            case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
                if ((static_cast<const ACCESS_ALLOWED_OBJECT_ACE*>(raw)->Mask & kWriteRights) !=
                    0) {
                    return false;
                }
                break;
            // Deny entries and other types are passed over; they cannot make a folder private
            // here.
            default:
                break;
        }
    }
    return true;
}

std::expected<void, std::string> check_private_folder(std::string_view path) {
    // READ_CONTROL is all that reading the owner and access list takes.
    const auto folder =
        open_file(path, {.access = READ_CONTROL,
                         .flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT});
    if (!folder) return std::unexpected(folder.error());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(folder->get(), &info)) {
        return std::unexpected(last_os_error_text());
    }
    // Opened with FILE_FLAG_OPEN_REPARSE_POINT, the handle is the link or junction itself, and its
    // own security would be judged, so it is refused.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return std::unexpected(os_error_text(ERROR_CANT_ACCESS_FILE));
    }
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    const DWORD read = ::GetSecurityInfo(folder->get(), SE_FILE_OBJECT,
                                         OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                         &owner, nullptr, &dacl, nullptr, &raw);
    // owner and dacl point into this descriptor, so it stays alive until is_private has run.
    // LocalFree releases it whether or not the read succeeded.
    const std::unique_ptr<void, LocalFreer> descriptor(raw);
    if (read != ERROR_SUCCESS) return std::unexpected(os_error_text(static_cast<int>(read)));
    const auto user = token_user();
    if (!user) return std::unexpected(user.error());
    // The buffer starts with a TOKEN_USER whose Sid points into that same buffer, which user keeps
    // alive for the check below.
    const PSID user_sid = reinterpret_cast<const TOKEN_USER*>(user->data())->User.Sid;
    if (!is_private(owner, dacl, user_sid))
        return std::unexpected(os_error_text(ERROR_ACCESS_DENIED));
    return {};
}

}  // namespace vellomark::platform::windows
