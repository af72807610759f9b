#include "platform/windows/system_path.h"

#include <windows.h>

#include "platform/windows/buffer_text.h"
#include "platform/windows/wide_text.h"

namespace vellomark::platform::windows {
namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

/// "\\?\", "\\.\" and "\??\" (either separator): already past the system's path rules.
bool is_device_or_verbatim(std::wstring_view path) {
    return path.size() >= 4 && is_separator(path[0]) &&
           (is_separator(path[1]) || path[1] == L'?') && (path[2] == L'?' || path[2] == L'.') &&
           is_separator(path[3]);
}

/// GetFullPathNameW's answer; nothing when it fails.
std::optional<std::wstring> full_path(const std::wstring& path) {
    return buffer_text(path.size() + MAX_PATH, [&](DWORD size, wchar_t* buffer) {
        return ::GetFullPathNameW(path.c_str(), size, buffer, nullptr);
    });
}

}  // namespace

std::wstring verbatim_form(std::wstring full) {
    if (is_device_or_verbatim(full)) return full;
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return full;
}

std::optional<std::wstring> system_path(std::string_view native) {
    auto wide = to_wide(native);
    if (!wide || wide->size() < kClassicPathLimit || is_device_or_verbatim(*wide)) return wide;
    // When the system cannot make it full, the path goes as it is and fails there, with the
    // system's own text.
    auto full = full_path(*wide);
    if (!full) return wide;
    return verbatim_form(std::move(*full));
}

}  // namespace vellomark::platform::windows
