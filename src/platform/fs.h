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

/// One entry of a folder listing; the kind is judged from what the listing itself reports
/// (attributes and reparse tag on Windows, the entry type on POSIX, without following links).
struct DirEntry {
    std::string name;        ///< UTF-8, unconvertible units replaced by U+FFFD
    std::string path;        ///< the listed folder joined with the name
    bool is_folder = false;  ///< a real folder: links and junctions to folders are not folders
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

/// Reads a whole file, sharing it for reading, writing and deletion with others.
[[nodiscard]] std::expected<std::string, std::string> read_whole_file(std::string_view path);

/// Creates a folder with every missing parent; an existing folder is no error.
[[nodiscard]] std::expected<void, std::string> create_folders(std::string_view path);

/// Deletes one file (never a folder); the error is the system's text.
[[nodiscard]] std::expected<void, std::string> delete_file(std::string_view path);

/// Moves a file to a new name, replacing a file already there; the error is the system's text.
[[nodiscard]] std::expected<void, std::string> rename_file(std::string_view from,
                                                           std::string_view to);

/// A file opened for writing (created or emptied); closed by the destructor on every path.
class WritableFile {
  public:
    virtual ~WritableFile() = default;
    [[nodiscard]] virtual std::expected<void, std::string> write(
        std::span<const std::byte> data) = 0;
    /// Closes now and reports a failure to flush; the destructor closes silently otherwise.
    [[nodiscard]] virtual std::expected<void, std::string> close() = 0;
};
[[nodiscard]] std::expected<std::unique_ptr<WritableFile>, std::string> create_file(
    std::string_view path);

/// A file opened for reading by position; closed by the destructor.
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
