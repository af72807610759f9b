/*
 * Writes a file through an owned Windows handle. make_writable_file wraps the handle, write pushes
 * every byte, sync flushes to disk and close hands the handle back to the system. After close the
 * owner is empty, so each later call reports an invalid handle.
 */
#include <windows.h>

#include "platform/fs.h"
#include "platform/windows/file_objects.h"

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
            // WriteFile may accept fewer bytes than asked, so the loop carries on from where it
            // stopped, with at most 1 GiB per call.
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
        // Releasing first keeps the destructor from closing the handle a second time, even when
        // CloseHandle fails.
        if (!::CloseHandle(handle_.release())) return std::unexpected(last_os_error_text());
        return {};
    }

  private:
    windows::UniqueHandle handle_;
};

}  // namespace

std::unique_ptr<WritableFile> windows::make_writable_file(windows::UniqueHandle handle) {
    return std::make_unique<WindowsWritableFile>(std::move(handle));
}

}  // namespace vellomark::platform
