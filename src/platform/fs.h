/// @brief File-system access for the commands: listings, existence, reads, folders, files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vellomark::platform {

/// A system error as the user reads it: "message (os error N)".
[[nodiscard]] std::string os_error_text(int code);
/// The text of the calling thread's last system error (errno, or GetLastError on Windows).
[[nodiscard]] std::string last_os_error_text();

/// Paths handed to the functions below are native paths: on POSIX the system's own bytes, on
/// Windows UTF-8 for the system's UTF-16, unpaired surrogates kept as their 3-byte forms
/// (WTF-8), so every name a listing gives reaches the system again unchanged. UTF-8 from a page
/// is a native path as it is; `display_text` turns a native path into UTF-8 for answers.

/// The native path as UTF-8 for display: ill-formed bytes (POSIX) and unpaired surrogates
/// (Windows) become U+FFFD.
[[nodiscard]] std::string display_text(std::string_view native);

/// One entry of a folder listing; the kind is judged from what the listing itself reports
/// (attributes and reparse tag on Windows, the entry type on POSIX, without following links).
struct DirEntry {
    std::string name;         ///< for display: UTF-8, unconvertible units replaced by U+FFFD
    std::string path;         ///< for display: the listed folder joined with the name
    std::string native_name;  ///< the system's own name, for system calls
    std::string native_path;  ///< the listed folder joined with `native_name`, for system calls
    bool is_folder = false;   ///< a real folder: links and junctions to folders are not folders
};

/// An open listing. Entries come in the system's order; "." and ".." never come out;
/// a failing step ends the listing quietly.
class DirListing {
  public:
    virtual ~DirListing() = default;
    /// The next entry, or nothing at the end (or after a failing step).
    [[nodiscard]] virtual bool next(DirEntry& entry) = 0;
};

/// Opens a listing of `path`; the error is the system's text.
[[nodiscard]] std::expected<std::unique_ptr<DirListing>, std::string> list_folder(
    std::string_view path);

/// True when the path's metadata can be read, following links; any failure counts as absence.
[[nodiscard]] bool exists(std::string_view path);

/// Reads a whole regular file, sharing it for reading, writing and deletion with others. It is
/// opened without waiting (a FIFO never holds the caller up) and anything that is not a regular
/// file is refused with a system text, on POSIX before it is opened.
[[nodiscard]] std::expected<std::string, std::string> read_whole_file(std::string_view path);

/// As `read_whole_file`, for a file that is short when sound: one of more than `limit` bytes is
/// refused with the system's "file too large" text (EFBIG, ERROR_FILE_TOO_LARGE), and no more
/// than `limit` + 1 bytes of it are ever read.
[[nodiscard]] std::expected<std::string, std::string> read_file_up_to(std::string_view path,
                                                                      std::size_t limit);

/// Creates a folder with every missing parent; an existing folder is no error.
[[nodiscard]] std::expected<void, std::string> create_folders(std::string_view path);

/// Creates a folder with every missing parent, those it makes usable by this user alone (mode
/// 0700 on POSIX), and refuses one that is not private: a link (not followed), or a folder that
/// another user owns or that others may write. Something that is no folder is left as it is, to
/// fail when a file is made in it.
[[nodiscard]] std::expected<void, std::string> create_private_folders(std::string_view path);

/// Deletes one file (never a folder, nor a link or junction to one: those fail as a folder does);
/// the error is the system's text.
[[nodiscard]] std::expected<void, std::string> delete_file(std::string_view path);

/// Succeeds when a file could be made at `path` by replacing what is there: nothing is there,
/// or an existing file opens for writing (on Windows for deletion too, which the rename over it
/// needs; it is neither truncated nor changed). A read-only file, a folder (or a link to one), a
/// file that another program holds open without sharing fail with the system's text. A link to a
/// file is not followed: replacing it replaces the link.
[[nodiscard]] std::expected<void, std::string> check_replaceable(std::string_view path);

/// A file opened for writing; closed by the destructor on every path.
class WritableFile {
  public:
    virtual ~WritableFile() = default;
    [[nodiscard]] virtual std::expected<void, std::string> write(
        std::span<const std::byte> data) = 0;
    /// Flushes what was written to the disk (fsync, FlushFileBuffers).
    [[nodiscard]] virtual std::expected<void, std::string> sync() = 0;
    /// Starts writing what was written to the disk without waiting for it, so that a later
    /// flush finds it done while other work went on (nothing where the system has no such
    /// call).
    virtual void begin_writeback() = 0;
    /// Closes now and reports a failure to flush; the destructor closes silently otherwise.
    [[nodiscard]] virtual std::expected<void, std::string> close() = 0;
};

/// Files are made new, flushed and renamed inside an open folder: see platform/folder.h.

/// A regular file opened for reading by position, without waiting (as `read_whole_file`);
/// closed by the destructor.
class ReadableFile {
  public:
    virtual ~ReadableFile() = default;
    [[nodiscard]] virtual std::expected<std::uint64_t, std::string> size() = 0;
    /// Reads up to `out.size()` bytes at `offset`; fewer only at the end of the file.
    [[nodiscard]] virtual std::expected<std::size_t, std::string> read_at(
        std::uint64_t offset, std::span<std::byte> out) = 0;
};
[[nodiscard]] std::expected<std::unique_ptr<ReadableFile>, std::string> open_for_reading(
    std::string_view path);

}  // namespace vellomark::platform
