/*
 * Turns a Windows error code into the system's message in UTF-8, followed by the number; for code
 * 5 the text ends in " (os error 5)". last_os_error_text applies this to GetLastError.
 */
#include <windows.h>

#include <string>

#include "platform/fs.h"
#include "platform/windows/wide_text.h"

namespace vellomark::platform {

std::string os_error_text(int code) {
    wchar_t buffer[2048];
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    // FormatMessageW returns 0 for a code with no message, or for one too long for the
    // 2048-character buffer, and the fallback text is used.
    std::string text = length == 0 ? std::string("Unknown error")
                                   : windows::from_wide(std::wstring_view(buffer, length));
    // The system's messages end in a line break; the text itself, full stop included, stays.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
    text += " (os error ";
    text += std::to_string(code);
    text += ')';
    return text;
}

std::string last_os_error_text() { return os_error_text(static_cast<int>(::GetLastError())); }

}  // namespace vellomark::platform
