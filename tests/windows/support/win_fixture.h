/// @brief Test fixtures made with the Windows API itself, apart from the layer under test.
#pragma once

#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vellomark::testing {

inline std::wstring wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                           static_cast<int>(utf8.size()), nullptr, 0);
    if (size <= 0) throw std::runtime_error("not UTF-8");
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

inline std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(),
                          size, nullptr, nullptr);
    return out;
}

/// Wine exports wine_get_version from ntdll; Windows does not.
inline bool running_under_wine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

/// Under Wine, whether the Unix process runs as root: Wine's drive Z: is the Unix root, so
/// /proc/self/status is readable. Root passes the Unix permission checks Wine leans on.
inline bool running_as_unix_root() {
    const HANDLE h = ::CreateFileW(L"Z:\\proc\\self\\status", GENERIC_READ, FILE_SHARE_READ,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    char buffer[4096];
    DWORD got = 0;
    const BOOL ok = ::ReadFile(h, buffer, sizeof buffer, &got, nullptr);
    ::CloseHandle(h);
    if (!ok) return false;
    const std::string_view status(buffer, got);
    return status.find("\nUid:\t0\t") != std::string_view::npos;
}

inline bool exists_no_follow(std::string_view path) {
    return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

/// Makes a folder and its parents; `path` uses backslashes.
inline void make_folders(std::string_view path) {
    std::filesystem::create_directories(std::filesystem::path(wide(path)));
}

/// Writes `content` to `path` (its folder must exist), with `attributes` set afterwards.
inline void write_file(std::string_view path, std::string_view content = "x",
                       DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    const HANDLE h = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + std::string(path));
    DWORD put = 0;
    const BOOL ok =
        content.empty() ||
        ::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &put, nullptr);
    ::CloseHandle(h);
    if (!ok) throw std::runtime_error("cannot write " + std::string(path));
    if (attributes != FILE_ATTRIBUTE_NORMAL) ::SetFileAttributesW(wide(path).c_str(), attributes);
}

/// Removes a tree given in its verbatim form, read-only files included; links and junctions
/// are removed, never followed. std::filesystem is not used: MinGW's stops at 260 units.
inline void remove_verbatim_tree(const std::wstring& root) {
    const DWORD attributes = ::GetFileAttributesW(root.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    ::SetFileAttributesW(root.c_str(), FILE_ATTRIBUTE_NORMAL);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        ::DeleteFileW(root.c_str());
        return;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        WIN32_FIND_DATAW found{};
        const HANDLE find = ::FindFirstFileW((root + L"\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring_view name = found.cFileName;
                if (name != L"." && name != L"..")
                    remove_verbatim_tree(root + L"\\" + found.cFileName);
            } while (::FindNextFileW(find, &found));
            ::FindClose(find);
        }
    }
    ::RemoveDirectoryW(root.c_str());
}

/// Removes a tree named by a full path with backslashes, however long.
inline void remove_tree(std::string_view path) { remove_verbatim_tree(L"\\\\?\\" + wide(path)); }

/// A fresh folder in the system's temporary folder, removed with all it holds at the end.
class TempFolder {
  public:
    TempFolder() {
        wchar_t base[MAX_PATH + 1];
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
        if (length == 0 || length > MAX_PATH) throw std::runtime_error("no temporary folder");
        for (unsigned attempt = 0; attempt < 1000; ++attempt) {
            std::wstring candidate = std::wstring(base, length) + L"vellomark-test-" +
                                     std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                     std::to_wstring(::GetTickCount()) + L"-" +
                                     std::to_wstring(attempt);
            if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
                path_ = narrow(candidate);
                return;
            }
        }
        throw std::runtime_error("cannot make a temporary folder");
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() { remove_tree(path_); }

    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] std::string at(std::string_view relative) const {
        return path_ + "\\" + std::string(relative);
    }
    /// Makes the folder `relative` with its parents; answers its path.
    std::string folder(std::string_view relative) const {
        const std::string p = at(relative);
        make_folders(p);
        return p;
    }
    /// Writes the file `relative`, making its parents; answers its path.
    std::string file(std::string_view relative, std::string_view content = "x",
                     DWORD attributes = FILE_ATTRIBUTE_NORMAL) const {
        const std::string p = at(relative);
        make_folders(narrow(std::filesystem::path(wide(p)).parent_path().wstring()));
        write_file(p, content, attributes);
        return p;
    }

  private:
    std::string path_;
};

/// A handle held open for the length of a test, with the sharing the test chooses.
class HeldOpen {
  public:
    HeldOpen(std::string_view path, DWORD access, DWORD share)
        : handle_(::CreateFileW(wide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)) {
        if (handle_ == INVALID_HANDLE_VALUE)
            throw std::runtime_error("cannot hold " + std::string(path));
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    ~HeldOpen() { ::CloseHandle(handle_); }
    [[nodiscard]] HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

}  // namespace vellomark::testing
