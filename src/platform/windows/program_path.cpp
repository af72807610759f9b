#include "platform/program_path.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace vellomark::platform {

std::optional<std::string> program_path() {
    // GetModuleFileNameW cuts a path that does not fit short: the buffer grows until it fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            return windows::to_wtf8(path);
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace vellomark::platform
