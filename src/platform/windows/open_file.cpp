#include "platform/windows/open_file.h"

#include "platform/fs.h"
#include "platform/windows/wide_text.h"

namespace vellomark::platform::windows {

std::expected<UniqueHandle, std::string> open_file(std::string_view path,
                                                   const OpenRequest& request) {
    const auto wide = to_wide(path);
    if (!wide) return std::unexpected(os_error_text(ERROR_INVALID_NAME));
    UniqueHandle handle =
        own_file_handle(::CreateFileW(wide->c_str(), request.access, request.share, nullptr,
                                      request.disposition, request.flags, nullptr));
    if (!handle) return std::unexpected(last_os_error_text());
    return handle;
}

}  // namespace vellomark::platform::windows
