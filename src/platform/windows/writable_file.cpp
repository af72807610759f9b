#include <windows.h>

#include "platform/fs.h"
#include "platform/join_rules.h"
#include "platform/staging_name.h"
#include "platform/windows/open_file.h"

namespace vellomark::platform {
namespace {

class WindowsWritableFile final : public WritableFile {
  public:
    explicit WindowsWritableFile(windows::UniqueHandle handle) : handle_(std::move(handle)) {}

    std::expected<void, std::string> write(std::span<const std::byte> data) override {
        if (!handle_) return std::unexpected(os_error_text(ERROR_INVALID_HANDLE));
        while (!data.empty()) {
            const DWORD ask =
                data.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(data.size());
            DWORD put = 0;
            if (!::WriteFile(handle_.get(), data.data(), ask, &put, nullptr)) {
                return std::unexpected(last_os_error_text());
            }
            data = data.subspan(put);
        }
        return {};
    }

    std::expected<void, std::string> sync() override {
        if (!handle_) return std::unexpected(os_error_text(ERROR_INVALID_HANDLE));
        if (!::FlushFileBuffers(handle_.get())) return std::unexpected(last_os_error_text());
        return {};
    }

    // Windows writes back on its own; FlushFileBuffers is what waits.
    void begin_writeback() override {}

    std::expected<void, std::string> close() override {
        if (!handle_) return std::unexpected(os_error_text(ERROR_INVALID_HANDLE));
        if (!::CloseHandle(handle_.release())) return std::unexpected(last_os_error_text());
        return {};
    }

  private:
    windows::UniqueHandle handle_;
};

}  // namespace

std::expected<void, std::string> sync_file(std::string_view path) {
    const auto handle =
        windows::open_file(path, {.access = GENERIC_WRITE, .flags = FILE_FLAG_OPEN_REPARSE_POINT});
    if (!handle) return std::unexpected(handle.error());
    if (!::FlushFileBuffers(handle->get())) return std::unexpected(last_os_error_text());
    return {};
}

// CREATE_NEW fails on anything already at the name, a link included, so the file is made here
// and now; the name is drawn at random so nobody can hold it open beforehand.
std::expected<NewFile, std::string> create_new_file_in(std::string_view folder) {
    std::string error;
    for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
        std::string path = join_windows(folder, staging_name());
        auto handle = windows::open_file(path, {.access = GENERIC_WRITE,
                                                .disposition = CREATE_NEW,
                                                .flags = FILE_FLAG_OPEN_REPARSE_POINT});
        if (handle) {
            return NewFile{.file = std::make_unique<WindowsWritableFile>(std::move(*handle)),
                           .path = std::move(path)};
        }
        const DWORD code = ::GetLastError();
        error = std::move(handle.error());
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) break;
    }
    return std::unexpected(std::move(error));
}

}  // namespace vellomark::platform
