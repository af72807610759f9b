/*
 * Reads a regular file through a Windows handle. open_for_reading opens the file with
 * open_regular_for_reading and wraps the handle in WindowsReadableFile, which owns it and answers
 * size queries and positioned reads. Each read names its own offset, so no file position is kept
 * between calls.
 */
#include <windows.h>

#include "platform/fs.h"
#include "platform/windows/file_objects.h"
#include "platform/windows/open_file.h"

namespace vellomark::platform {
namespace {

class WindowsReadableFile final : public ReadableFile {
  public:
    explicit WindowsReadableFile(windows::UniqueHandle handle) : handle_(std::move(handle)) {}

    std::expected<std::uint64_t, std::string> size() override {
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(handle_.get(), &size)) return std::unexpected(last_os_error_text());
        return static_cast<std::uint64_t>(size.QuadPart);
    }

    // Fills `out` from `offset` onward and returns the count read. It loops because one ReadFile
    // may return fewer bytes than asked, so the count falls short only at end of file.
    std::expected<std::size_t, std::string> read_at(std::uint64_t offset,
                                                    std::span<std::byte> out) override {
        std::size_t done = 0;
        while (done < out.size()) {
            const std::uint64_t at = offset + done;
            // An offset that would wrap past 2^64 is refused rather than read from the start of
            // the file.
            if (at < offset) return std::unexpected(os_error_text(ERROR_INVALID_PARAMETER));
            // On a handle opened for synchronous use, the offset in OVERLAPPED places the read.
            OVERLAPPED place{};
            place.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
            place.OffsetHigh = static_cast<DWORD>(at >> 32);
            const std::size_t left = out.size() - done;
            // Each call asks for at most 1 GiB (0x40000000), which fits the DWORD count, so a 3
            // GiB span takes three calls.
            const DWORD ask = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
            DWORD got = 0;
            if (!::ReadFile(handle_.get(), out.data() + done, ask, &got, &place)) {
                if (::GetLastError() == ERROR_HANDLE_EOF) break;
                return std::unexpected(last_os_error_text());
            }
            if (got == 0) break;
            done += got;
        }
        return done;
    }

  private:
    windows::UniqueHandle handle_;
};

}  // namespace

std::expected<std::unique_ptr<ReadableFile>, std::string> open_for_reading(std::string_view path) {
    auto handle = windows::open_regular_for_reading(path);
    if (!handle) return std::unexpected(handle.error());
    return windows::make_readable_file(std::move(*handle));
}

std::unique_ptr<ReadableFile> windows::make_readable_file(windows::UniqueHandle handle) {
    return std::make_unique<WindowsReadableFile>(std::move(handle));
}

}  // namespace vellomark::platform
