/// @brief A folder opened once and held, every later step on its files taken relative to it, so
/// that swapping the folder (or a parent) for a link after the check leads nowhere else.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fs.h"

namespace vellomark::platform {

/// A file made new in a `Folder` under a staging name (`is_staging_name`).
struct StagingFile {
    std::unique_ptr<WritableFile> file;
    std::string name;  ///< native, inside the folder
};

/// An open folder; closed (and its lock given up) by the destructor. Names handed to it are one
/// native path component each: anything with a separator, "." or ".." or a NUL is refused with
/// the system's invalid-argument (invalid-name) text.
///
/// POSIX: the folder is opened with O_DIRECTORY|O_NOFOLLOW and every step is an *at call on
/// that descriptor. Windows has no such calls for plain programs: the folder is held open
/// without FILE_SHARE_DELETE, so it cannot be renamed, deleted or replaced by a link while held,
/// and its children are opened by path below it, never through a link.
class Folder {
  public:
    virtual ~Folder() = default;

    /// The path it was opened by, native.
    [[nodiscard]] virtual const std::string& path() const = 0;
    /// The folder's path joined with `name`, native.
    [[nodiscard]] std::string path_of(std::string_view name) const;

    /// True when the entry's metadata can be read, following a link; any failure is absence.
    [[nodiscard]] virtual bool has(std::string_view name) = 0;
    /// As `open_for_reading`, for the entry itself: a link is refused, and anything that is not
    /// a regular file is refused before it is opened.
    [[nodiscard]] virtual std::expected<std::unique_ptr<ReadableFile>, std::string>
    open_for_reading(std::string_view name) = 0;
    /// As `check_replaceable`, for the entry `name`.
    [[nodiscard]] virtual std::expected<void, std::string> check_replaceable(
        std::string_view name) = 0;
    /// A new file under a staging name, never over anything that is there, nor through a link.
    [[nodiscard]] virtual std::expected<StagingFile, std::string> create_staging_file() = 0;

    /// Flushes everything written on the folder's file system to the disk with one call
    /// (syncfs), so that many files written apart cost one wait. False where the system has no
    /// such call, or when it failed: `sync_file` then finds which file, if any, is at fault.
    [[nodiscard]] virtual bool sync_file_system() = 0;
    /// Flushes one file's data to the disk (the entry itself, never a link's target).
    [[nodiscard]] virtual std::expected<void, std::string> sync_file(std::string_view name) = 0;
    /// Flushes the folder's own entries, so that names given by renames survive a power cut.
    [[nodiscard]] virtual std::expected<void, std::string> sync() = 0;

    /// Puts the file `from` at `to` in one step: there is no moment when `to` is missing or
    /// holds part of a file. The file that was at `to`, if any, is kept under a new staging
    /// name, answered, so that `rename` can put it back; the caller removes it when done.
    [[nodiscard]] virtual std::expected<std::optional<std::string>, std::string> put_in_place(
        std::string_view from, std::string_view to) = 0;
    /// Moves the file `from` to `to`, replacing a file there, in one step.
    [[nodiscard]] virtual std::expected<void, std::string> rename(std::string_view from,
                                                                  std::string_view to) = 0;
    /// Deletes the file `name` (never a folder).
    [[nodiscard]] virtual std::expected<void, std::string> remove(std::string_view name) = 0;

    /// Takes the folder's staging lock, which every user of staging names in the folder holds
    /// while its staging files exist, so that staging files found while holding it are
    /// leftovers of a program that ended without removing them. With `wait`, waits for another
    /// holder; without, gives up at once. False when not held (busy, or a file system without
    /// such locks). Given up when the folder is closed.
    [[nodiscard]] virtual bool lock(bool wait) = 0;
    /// Gives the lock up before the folder is closed.
    virtual void unlock() = 0;
    /// While the lock is held: deletes every regular file of a staging name (the leftovers of
    /// a program killed while it worked). Otherwise nothing. Failures are ignored.
    virtual void remove_staging_leftovers() = 0;
};

/// Opens the folder `path` itself: a link to a folder is refused (the system's "too many
/// levels of links" text on POSIX), as is anything that is no folder.
[[nodiscard]] std::expected<std::unique_ptr<Folder>, std::string> open_folder(
    std::string_view path);

/// As `open_folder`, and refused with the system's access-denied text unless the folder is the
/// user's alone (POSIX: owned by this user, writable by no one else; checked on the open
/// handle; Windows: owned by this user and writable by no other account, read once the folder
/// is held).
[[nodiscard]] std::expected<std::unique_ptr<Folder>, std::string> open_private_folder(
    std::string_view path);

/// Removes the staging leftovers of `path` when no one works there now (`Folder::lock` without
/// waiting); a folder that cannot be opened is left alone.
void remove_staging_leftovers(std::string_view path);

}  // namespace vellomark::platform
