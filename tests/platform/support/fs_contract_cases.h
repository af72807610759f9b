/// @brief The file-system contract that both systems keep, as one table: each case with the
/// result it gives, and where it fails, the error code on each system. posix_fs_test.cpp and the
/// Windows build's fs_test.cpp both run it with their own temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/fs.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vellomark::testing {

/// Windows error codes, spelled here so that the table builds on every system.
inline constexpr int kWinFileNotFound = 2;
inline constexpr int kWinPathNotFound = 3;
inline constexpr int kWinAccessDenied = 5;
inline constexpr int kWinInvalidName = 123;
inline constexpr int kWinAlreadyExists = 183;
inline constexpr int kWinFileTooLarge = 223;
#ifdef _WIN32
static_assert(kWinFileNotFound == ERROR_FILE_NOT_FOUND &&
              kWinPathNotFound == ERROR_PATH_NOT_FOUND && kWinAccessDenied == ERROR_ACCESS_DENIED &&
              kWinInvalidName == ERROR_INVALID_NAME && kWinAlreadyExists == ERROR_ALREADY_EXISTS &&
              kWinFileTooLarge == ERROR_FILE_TOO_LARGE);
#endif

/// What a case's path names, made in a fresh temporary folder.
enum class Target {
    ten_bytes,     ///< a file holding "0123456789"
    empty_file,    ///< a file of no bytes
    folder,        ///< a folder
    missing,       ///< nothing
    below_a_file,  ///< a name inside a file, as if it were a folder
    nul_in_name,   ///< "a\0b": a name the system would cut short
    empty_path,    ///< ""
};

/// The call a case makes; `n` is the limit of `read_up_to` and the offset of `read_at`.
enum class Call {
    exists,
    read_whole_file,
    read_up_to,
    open_for_reading,
    read_at,
    create_folders,
    delete_file
};

/// The same error on each system, by its code.
struct SystemError {
    int posix;
    int windows;
};

struct FsCase {
    Call call;
    Target target;
    std::uint64_t n;
    /// What the call answers as text (see `fs_outcome`) when it succeeds.
    std::string_view value;
    /// Or the error it fails with; {0, 0} for success.
    SystemError error;
    /// For calls that change the folder: whether the path names something afterwards ("there"
    /// or "gone").
    std::string_view after = "";
};

inline constexpr SystemError kSucceeds{0, 0};
inline constexpr SystemError kNotFound{ENOENT, kWinFileNotFound};
/// Reading a folder as a file: POSIX says what it is, Windows refuses the open.
inline constexpr SystemError kIsAFolder{EISDIR, kWinAccessDenied};

inline constexpr FsCase kFsContractCases[] = {
    {Call::exists, Target::ten_bytes, 0, "true", kSucceeds},
    {Call::exists, Target::folder, 0, "true", kSucceeds},
    {Call::exists, Target::missing, 0, "false", kSucceeds},
    {Call::exists, Target::below_a_file, 0, "false", kSucceeds},
    {Call::exists, Target::nul_in_name, 0, "false", kSucceeds},
    {Call::exists, Target::empty_path, 0, "false", kSucceeds},

    {Call::read_whole_file, Target::ten_bytes, 0, "0123456789", kSucceeds},
    {Call::read_whole_file, Target::empty_file, 0, "", kSucceeds},
    {Call::read_whole_file, Target::missing, 0, "", kNotFound},
    {Call::read_whole_file, Target::folder, 0, "", kIsAFolder},
    {Call::read_whole_file, Target::nul_in_name, 0, "", {EINVAL, kWinInvalidName}},

    // A file longer than the limit is refused with the system's text; its own size reads it.
    {Call::read_up_to, Target::ten_bytes, 10, "0123456789", kSucceeds},
    {Call::read_up_to, Target::ten_bytes, 1000, "0123456789", kSucceeds},
    {Call::read_up_to, Target::ten_bytes, 9, "", {EFBIG, kWinFileTooLarge}},
    {Call::read_up_to, Target::ten_bytes, 0, "", {EFBIG, kWinFileTooLarge}},
    {Call::read_up_to, Target::empty_file, 0, "", kSucceeds},
    {Call::read_up_to, Target::missing, 10, "", kNotFound},

    {Call::open_for_reading, Target::ten_bytes, 0, "size 10", kSucceeds},
    {Call::open_for_reading, Target::missing, 0, "", kNotFound},
    {Call::open_for_reading, Target::folder, 0, "", kIsAFolder},
    // Four bytes asked for at each offset: short only at the end of the file.
    {Call::read_at, Target::ten_bytes, 3, "3456", kSucceeds},
    {Call::read_at, Target::ten_bytes, 8, "89", kSucceeds},
    {Call::read_at, Target::ten_bytes, 10, "", kSucceeds},
    {Call::read_at, Target::ten_bytes, 1000, "", kSucceeds},
    {Call::read_at, Target::ten_bytes, std::uint64_t{1} << 40, "", kSucceeds},

    {Call::create_folders, Target::folder, 0, "done", kSucceeds, "there"},
    {Call::create_folders, Target::missing, 0, "done", kSucceeds, "there"},
    {Call::create_folders, Target::ten_bytes, 0, "", {EEXIST, kWinAlreadyExists}, "there"},
    {Call::create_folders, Target::empty_path, 0, "", {ENOENT, kWinPathNotFound}, "gone"},

    {Call::delete_file, Target::ten_bytes, 0, "done", kSucceeds, "gone"},
    {Call::delete_file, Target::missing, 0, "", kNotFound, "gone"},
    // A folder is never deleted as a file.
    {Call::delete_file, Target::folder, 0, "", kIsAFolder, "there"},
};

/// The text a case expects on this system.
[[nodiscard]] inline std::string fs_expected(const FsCase& c) {
#ifdef _WIN32
    const int code = c.error.windows;
#else
    const int code = c.error.posix;
#endif
    std::string expected = code == 0 ? std::string(c.value) : platform::os_error_text(code);
    if (!c.after.empty()) expected += " | " + std::string(c.after);
    return expected;
}

/// What a call answers, as text: "true"/"false", the bytes read, "size N" for an open, "done", or
/// the error text; for a change, then " | there" or " | gone".
[[nodiscard]] inline std::string fs_outcome(Call call, const std::string& path, std::uint64_t n) {
    const auto text = [](const auto& result, auto&& value) -> std::string {
        return result ? value(*result) : result.error();
    };
    const auto changed = [&](const std::expected<void, std::string>& result) -> std::string {
        return (result ? std::string("done") : result.error()) + " | " +
               (platform::exists(path) ? "there" : "gone");
    };
    switch (call) {
        case Call::exists:
            return platform::exists(path) ? "true" : "false";
        case Call::read_whole_file:
            return text(platform::read_whole_file(path), [](const std::string& s) { return s; });
        case Call::read_up_to:
            return text(platform::read_file_up_to(path, static_cast<std::size_t>(n)),
                        [](const std::string& s) { return s; });
        case Call::open_for_reading: {
            auto file = platform::open_for_reading(path);
            if (!file) return file.error();
            return text((*file)->size(),
                        [](std::uint64_t size) { return "size " + std::to_string(size); });
        }
        case Call::read_at: {
            auto file = platform::open_for_reading(path);
            if (!file) return file.error();
            std::string out(4, '\0');
            const auto read =
                (*file)->read_at(n, std::as_writable_bytes(std::span(out.data(), out.size())));
            return text(read, [&](std::size_t got) { return out.substr(0, got); });
        }
        case Call::create_folders:
            return changed(platform::create_folders(path));
        case Call::delete_file:
            return changed(platform::delete_file(path));
    }
    return "unknown call";
}

/// Makes `target` inside `folder` (a TempFolder of either system) and answers its path.
template <class Folder>
[[nodiscard]] std::string make_target(const Folder& folder, Target target) {
#ifdef _WIN32
    constexpr std::string_view kSeparator = "\\";
#else
    constexpr std::string_view kSeparator = "/";
#endif
    switch (target) {
        case Target::ten_bytes:
            return folder.file("f", "0123456789");
        case Target::empty_file:
            return folder.file("empty", "");
        case Target::folder:
            return folder.folder("d");
        case Target::missing:
            return folder.at("missing");
        case Target::below_a_file:
            return folder.file("f", "0123456789") + std::string(kSeparator) + "below";
        case Target::nul_in_name:
            return std::string("a\0b", 3);
        case Target::empty_path:
            return "";
    }
    return "";
}

/// Runs every case in a fresh `Folder` (the system's temporary-folder fixture).
template <class Folder>
void expect_fs_contract() {
    for (std::size_t i = 0; i < std::size(kFsContractCases); ++i) {
        const FsCase& c = kFsContractCases[i];
        const Folder folder;
        const std::string path = make_target(folder, c.target);
        EXPECT_EQ(fs_outcome(c.call, path, c.n), fs_expected(c)) << "case " << i;
    }
}

}  // namespace vellomark::testing
