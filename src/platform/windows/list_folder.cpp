#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/fs.h"
#include "platform/join_rules.h"
#include "platform/windows/entry_kind.h"
#include "platform/windows/system_path.h"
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
            // The system's UTF-16 kept without loss for system calls; U+FFFD only for display.
            entry.native_name = windows::to_wtf8(name);
            entry.native_path = join_windows(folder_, entry.native_name);
            entry.name = windows::from_wide(name);
            entry.path = display_text(entry.native_path);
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
    const auto pattern = windows::system_path(join_windows(path, "*"));
    if (!pattern) return std::unexpected(os_error_text(ERROR_INVALID_NAME));
    WIN32_FIND_DATAW first{};
    const HANDLE raw =
        ::FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &first, FindExSearchNameMatch,
                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (raw == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error_text());
    // The folder as the system names it, so entry paths name what the listing found.
    std::string folder = windows::to_wtf8(*windows::to_wide(path));
    return std::make_unique<WindowsDirListing>(windows::UniqueFindHandle(raw), first,
                                               std::move(folder));
}

}  // namespace vellomark::platform
