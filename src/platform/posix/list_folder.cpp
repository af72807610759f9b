/*
 * Lists a folder's entries one at a time behind the DirListing interface. list_folder refuses
 * paths with a NUL byte and opens the rest with opendir. Each next call reads one readdir record
 * and skips "." and "..". It fills the entry with native bytes for system calls and UTF-8 copies
 * for display. DirCloser closes the handle when the listing ends or is destroyed.
 */
#include <dirent.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>

#include "common/utf8.h"
#include "platform/fs.h"
#include "platform/join_rules.h"
#include "platform/posix/c_path.h"
#include "platform/posix/entry_kind.h"

namespace vellomark::platform {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

class PosixDirListing final : public DirListing {
  public:
    PosixDirListing(DirHandle dir, std::string folder)
        : dir_(std::move(dir)), folder_(std::move(folder)) {}

    bool next(DirEntry& entry) override {
        while (dir_) {
            // readdir gives nothing both at the end and on a failure; either ends the listing.
            const dirent* raw = ::readdir(dir_.get());
            if (raw == nullptr) {
                // Dropping the handle closes the folder at once, and any later next call returns
                // false without calling readdir again.
                dir_.reset();
                return false;
            }
            const std::string_view name = raw->d_name;
            if (name == "." || name == "..") continue;
            // The system's bytes for system calls; UTF-8 only for what the answer shows.
            entry.native_name = name;
            entry.native_path = join_posix(folder_, name);
            // Judged on the joined native path, because lstat needs the full path when d_type is
            // DT_UNKNOWN.
            entry.is_folder = posix::is_folder_entry(raw->d_type, entry.native_path);
            entry.name = utf8_lossy(name);
            entry.path = utf8_lossy(entry.native_path);
            return true;
        }
        return false;
    }

  private:
    DirHandle dir_;
    std::string folder_;
};

}  // namespace

std::expected<std::unique_ptr<DirListing>, std::string> list_folder(std::string_view path) {
    const auto native = posix::c_path(path);
    if (!native) return std::unexpected(os_error_text(EINVAL));
    DirHandle dir(::opendir(native->c_str()));
    if (!dir) return std::unexpected(last_os_error_text());
    // The native path is kept, so entry paths join onto the same bytes that opendir opened.
    return std::make_unique<PosixDirListing>(std::move(dir), *native);
}

}  // namespace vellomark::platform
