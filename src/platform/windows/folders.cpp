#include "platform/folders.h"

#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <string>

#include "platform/windows/buffer_text.h"
#include "platform/windows/missing_declarations.h"
#include "platform/windows/temp_folder.h"
#include "platform/windows/wide_text.h"

namespace vellomark::platform {
namespace {

struct CoTaskMemFreer {
    void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};

/// GetTempPath2W where this Windows has it (Windows 11, recent Windows 10), else nothing.
windows::GetTempPath2WFunction find_get_temp_path_2() {
    if (const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll")) {
        // Through void(*)(), the one function pointer type GCC lets any other be cast from.
        if (const auto found =
                reinterpret_cast<void (*)()>(::GetProcAddress(kernel32, "GetTempPath2W"))) {
            return reinterpret_cast<windows::GetTempPath2WFunction>(found);
        }
    }
    return nullptr;
}

}  // namespace

std::optional<std::string> roaming_app_data_folder() {
    wchar_t* raw = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &raw);
    // The buffer is the caller's to free whether the lookup succeeded or not.
    const std::unique_ptr<wchar_t, CoTaskMemFreer> owned(raw);
    if (FAILED(result) || raw == nullptr) return std::nullopt;
    return windows::to_wtf8(raw);
}

namespace windows {

std::optional<std::string> temp_folder_from(GetTempPath2WFunction temp_path_2) {
    const GetTempPath2WFunction get_temp_path = temp_path_2 ? temp_path_2 : &::GetTempPathW;
    const auto path = buffer_text(MAX_PATH + 1, get_temp_path);
    if (!path) return std::nullopt;
    return to_wtf8(*path);
}

}  // namespace windows

std::optional<std::string> temp_folder() {
    return windows::temp_folder_from(find_get_temp_path_2());
}

}  // namespace vellomark::platform
