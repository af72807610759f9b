/*
 * Hands UTF-8 paths to CreateFileW through system_path and reports a failure as the system's error
 * text, while GetLastError still holds its code for the caller. open_regular_for_reading builds on
 * open_file: it asks for read access, then refuses any handle that GetFileType does not report as
 * a file on a disk.
 */
#include "platform/windows/open_file.h"

#include "platform/fs.h"
#include "platform/windows/system_path.h"

namespace vellomark::platform::windows {

std::expected<UniqueHandle, std::string> open_file(std::string_view path,
                                                   const OpenRequest& request) {
    const auto wide = system_path(path);
    if (!wide) return std::unexpected(os_error_text(ERROR_INVALID_NAME));
    UniqueHandle handle =
        own_file_handle(::CreateFileW(wide->c_str(), request.access, request.share, nullptr,
                                      request.disposition, request.flags, nullptr));
    if (!handle) {
        // The caller may still ask which error it was.
        const DWORD error = ::GetLastError();
        std::string text = os_error_text(static_cast<int>(error));
        ::SetLastError(error);
        return std::unexpected(std::move(text));
    }
    return handle;
}

std::expected<UniqueHandle, std::string> open_regular_for_reading(std::string_view path) {
    auto handle = open_file(path, {.access = GENERIC_READ});
    if (!handle) return handle;
    // A pipe, console or other device opens with GENERIC_READ just like a file; only
    // FILE_TYPE_DISK passes.
    if (::GetFileType(handle->get()) != FILE_TYPE_DISK) {
        return std::unexpected(os_error_text(ERROR_INVALID_FUNCTION));
    }
    return handle;
}

}  // namespace vellomark::platform::windows
