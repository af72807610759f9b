#include "platform/folder.h"

#include <windows.h>

#include <cstdio>

#include "platform/staging_name.h"
#include "platform/windows/entry_kind.h"
#include "platform/windows/file_objects.h"
#include "platform/windows/open_file.h"
#include "platform/windows/private_folder.h"
#include "platform/windows/system_path.h"

namespace vellomark::platform {
namespace {

std::unexpected<std::string> failure(DWORD code) {
    return std::unexpected(os_error_text(static_cast<int>(code)));
}

/// One entry of the folder itself: no separator, no drive or stream colon, no "." or "..".
bool is_child_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

std::expected<void, std::string> move_file(const std::wstring& from, const std::wstring& to,
                                           DWORD flags) {
    if (!::MoveFileExW(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH)) {
        return std::unexpected(last_os_error_text());
    }
    return {};
}

/// Windows offers plain programs no calls relative to a folder handle. What holding the handle
/// gives instead: it was opened without FILE_SHARE_DELETE, so while it is held the folder
/// cannot be renamed, deleted or replaced by a link, and the children opened by path below it
/// are in the folder that was checked. Children are opened without following a reparse point.
class WindowsFolder final : public Folder {
  public:
    WindowsFolder(windows::UniqueHandle handle, std::string path, std::wstring lock_name)
        : handle_(std::move(handle)), path_(std::move(path)), lock_name_(std::move(lock_name)) {}
    ~WindowsFolder() override { unlock(); }
    WindowsFolder(const WindowsFolder&) = delete;
    WindowsFolder& operator=(const WindowsFolder&) = delete;

    const std::string& path() const override { return path_; }

    bool has(std::string_view name) override {
        return is_child_name(name) && exists(path_of(name));
    }

    std::expected<std::unique_ptr<ReadableFile>, std::string> open_for_reading(
        std::string_view name) override {
        if (!is_child_name(name)) return failure(ERROR_INVALID_NAME);
        auto handle = windows::open_file(
            path_of(name), {.access = GENERIC_READ, .flags = FILE_FLAG_OPEN_REPARSE_POINT});
        if (!handle) return std::unexpected(handle.error());
        FILE_ATTRIBUTE_TAG_INFO kind{};
        if (!::GetFileInformationByHandleEx(handle->get(), FileAttributeTagInfo, &kind,
                                            sizeof kind)) {
            return std::unexpected(last_os_error_text());
        }
        // A link itself is no package; a device or pipe is no file on a disk.
        if ((kind.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return failure(ERROR_CANT_ACCESS_FILE);
        }
        if (::GetFileType(handle->get()) != FILE_TYPE_DISK) return failure(ERROR_INVALID_FUNCTION);
        return windows::make_readable_file(std::move(*handle));
    }

    std::expected<void, std::string> check_replaceable(std::string_view name) override {
        if (!is_child_name(name)) return failure(ERROR_INVALID_NAME);
        return platform::check_replaceable(path_of(name));
    }

    // CREATE_NEW fails on anything already at the name, a link included, so the file is made
    // here and now; the name is drawn at random so nobody can hold it open beforehand.
    std::expected<StagingFile, std::string> create_staging_file() override {
        std::string error;
        for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
            auto drawn = staging_name();
            if (!drawn) return std::unexpected(drawn.error());
            std::string name = std::move(*drawn);
            auto handle =
                windows::open_file(path_of(name), {.access = GENERIC_WRITE,
                                                   .disposition = CREATE_NEW,
                                                   .flags = FILE_FLAG_OPEN_REPARSE_POINT});
            if (handle) {
                return StagingFile{.file = windows::make_writable_file(std::move(*handle)),
                                   .name = std::move(name)};
            }
            const DWORD code = ::GetLastError();
            error = std::move(handle.error());
            if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) break;
        }
        return std::unexpected(std::move(error));
    }

    // Flushing a whole volume needs an administrator's handle to it: files are flushed alone.
    bool sync_file_system() override { return false; }

    std::expected<void, std::string> sync_file(std::string_view name) override {
        if (!is_child_name(name)) return failure(ERROR_INVALID_NAME);
        const auto handle = windows::open_file(
            path_of(name), {.access = GENERIC_WRITE, .flags = FILE_FLAG_OPEN_REPARSE_POINT});
        if (!handle) return std::unexpected(handle.error());
        if (!::FlushFileBuffers(handle->get())) return std::unexpected(last_os_error_text());
        return {};
    }

    // Every rename here is written through (MOVEFILE_WRITE_THROUGH): nothing is left to flush.
    std::expected<void, std::string> sync() override { return {}; }

    std::expected<std::optional<std::string>, std::string> put_in_place(
        std::string_view from, std::string_view to) override {
        const auto source = child(from);
        const auto target = child(to);
        if (!source || !target) return failure(ERROR_INVALID_NAME);
        // Windows has no exchange of two names: the earlier file gets a second name first,
        // then the new one replaces it in one step.
        for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
            auto drawn = staging_name();
            if (!drawn) return std::unexpected(drawn.error());
            std::string aside = std::move(*drawn);
            const std::wstring wide_aside = *child(aside);
            if (::CreateHardLinkW(wide_aside.c_str(), target->c_str(), nullptr)) {
                if (auto moved = move_file(*source, *target, MOVEFILE_REPLACE_EXISTING); !moved) {
                    ::DeleteFileW(wide_aside.c_str());
                    return std::unexpected(moved.error());
                }
                return aside;
            }
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_NOT_FOUND) {
                if (auto moved = move_file(*source, *target, MOVEFILE_REPLACE_EXISTING); !moved) {
                    return std::unexpected(moved.error());
                }
                return std::nullopt;
            }
            if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) continue;
            if (error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED) {
                return failure(error);
            }
            // Nor links (FAT): the earlier file is moved aside, and back when the new one
            // fails. Its name is missing for that moment, but never half-written.
            if (auto aside_moved = move_file(*target, wide_aside, 0); !aside_moved) {
                return std::unexpected(aside_moved.error());
            }
            if (auto moved = move_file(*source, *target, 0); !moved) {
                (void)move_file(wide_aside, *target, 0);
                return std::unexpected(moved.error());
            }
            return aside;
        }
        return failure(ERROR_FILE_EXISTS);
    }

    std::expected<void, std::string> rename(std::string_view from, std::string_view to) override {
        const auto source = child(from);
        const auto target = child(to);
        if (!source || !target) return failure(ERROR_INVALID_NAME);
        return move_file(*source, *target, MOVEFILE_REPLACE_EXISTING);
    }

    std::expected<void, std::string> remove(std::string_view name) override {
        if (!is_child_name(name)) return failure(ERROR_INVALID_NAME);
        return delete_file(path_of(name));
    }

    // A named mutex per folder (named by its volume and file index, so every spelling of its
    // path meets the same one). One whose holder died is handed over as abandoned: held.
    bool lock(bool wait) override {
        if (mutex_) return true;
        windows::UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, lock_name_.c_str()));
        if (!mutex) return false;
        const DWORD waited = ::WaitForSingleObject(mutex.get(), wait ? INFINITE : 0);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return false;
        mutex_ = std::move(mutex);
        return true;
    }

    void unlock() override {
        if (mutex_) ::ReleaseMutex(mutex_.get());
        mutex_.reset();
    }

    void remove_staging_leftovers() override {
        if (!mutex_) return;
        auto listing = list_folder(path_);
        if (!listing) return;
        DirEntry entry;
        while ((*listing)->next(entry)) {
            if (!is_staging_name(entry.native_name)) continue;
            // Only what this program makes: a plain file, never a link or a folder.
            const auto wide = windows::system_path(entry.native_path);
            const DWORD attributes = wide ? ::GetFileAttributesW(wide->c_str()) : 0;
            if (attributes == INVALID_FILE_ATTRIBUTES ||
                (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
                continue;
            }
            ::DeleteFileW(wide->c_str());
        }
    }

  private:
    std::optional<std::wstring> child(std::string_view name) const {
        if (!is_child_name(name)) return std::nullopt;
        return windows::system_path(path_of(name));
    }

    windows::UniqueHandle handle_;
    std::string path_;
    std::wstring lock_name_;
    windows::UniqueHandle mutex_;
};

}  // namespace

std::expected<std::unique_ptr<Folder>, std::string> open_folder(std::string_view path) {
    // No FILE_SHARE_DELETE: held, the folder cannot be renamed away or replaced. The entry
    // itself is opened, never what a link or junction in its place leads to.
    auto handle = windows::open_file(
        path, {.access = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
               .flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
               .share = FILE_SHARE_READ | FILE_SHARE_WRITE});
    if (!handle) return std::unexpected(handle.error());
    FILE_ATTRIBUTE_TAG_INFO kind{};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandleEx(handle->get(), FileAttributeTagInfo, &kind, sizeof kind) ||
        !::GetFileInformationByHandle(handle->get(), &info)) {
        return std::unexpected(last_os_error_text());
    }
    if ((kind.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return failure(ERROR_DIRECTORY);
    if (!windows::is_folder_entry(kind.FileAttributes, kind.ReparseTag)) {
        return failure(ERROR_CANT_ACCESS_FILE);
    }
    wchar_t lock_name[80];
    std::swprintf(lock_name, std::size(lock_name), L"Local\\vellomark-staging-%08lx-%08lx%08lx",
                  static_cast<unsigned long>(info.dwVolumeSerialNumber),
                  static_cast<unsigned long>(info.nFileIndexHigh),
                  static_cast<unsigned long>(info.nFileIndexLow));
    return std::make_unique<WindowsFolder>(std::move(*handle), std::string(path), lock_name);
}

// Held first, then checked: the folder whose owner and access list are read is the one every
// later step goes through, since it can no longer be renamed away or replaced.
std::expected<std::unique_ptr<Folder>, std::string> open_private_folder(std::string_view path) {
    auto folder = open_folder(path);
    if (!folder) return folder;
    if (auto checked = windows::check_private_folder(path); !checked) {
        return std::unexpected(checked.error());
    }
    return folder;
}

}  // namespace vellomark::platform
