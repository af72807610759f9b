#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/fs.h"
#include "platform/join_rules.h"
#include "platform/windows/entry_kind.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

namespace vellomark::platform {
namespace {

class WindowsDirListing final : public DirListing {
  public:
    WindowsDirListing(windows::UniqueFindHandle find, const WIN32_FIND_DATAW& first,
                      std::string folder)
        : find_(std::move(find)), pending_(first), has_pending_(true), folder_(std::move(folder)) {}

    bool next(DirEntry& entry) override {
        while (find_) {
            if (!has_pending_) {
                // FindNextFileW fails both at the end and on an error; either ends the listing.
                if (!::FindNextFileW(find_.get(), &pending_)) {
                    find_.reset();
                    return false;
                }
            }
            has_pending_ = false;
            const std::wstring_view name = pending_.cFileName;
            if (name == L"." || name == L"..") continue;
            // dwReserved0 holds the reparse tag when the reparse-point attribute is set.
            entry.is_folder =
                windows::is_folder_entry(pending_.dwFileAttributes, pending_.dwReserved0);
            entry.name = windows::from_wide(name);
            entry.path = join_windows(folder_, entry.name);
            return true;
        }
        return false;
    }

  private:
    windows::UniqueFindHandle find_;
    WIN32_FIND_DATAW pending_;
    bool has_pending_;
    std::string folder_;
};

}  // namespace

std::expected<std::unique_ptr<DirListing>, std::string> list_folder(std::string_view path) {
    const auto pattern = windows::to_wide(join_windows(path, "*"));
    if (!pattern) return std::unexpected(os_error_text(ERROR_INVALID_NAME));
    WIN32_FIND_DATAW first{};
    const HANDLE raw =
        ::FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &first, FindExSearchNameMatch,
                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (raw == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error_text());
    // The folder as the system names it, so entry paths are UTF-8 of UTF-16 like entry names.
    std::string folder = windows::from_wide(*windows::to_wide(path));
    return std::make_unique<WindowsDirListing>(windows::UniqueFindHandle(raw), first,
                                               std::move(folder));
}

}  // namespace vellomark::platform
