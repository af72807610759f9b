/// @brief The Windows names this layer uses that MinGW-w64's headers leave out.
#pragma once

#include <windows.h>

namespace vellomark::platform::windows {

// MinGW-w64 10 hides these behind a _WIN32_WINNT above its Windows 10 default; raising that
// would change every other declaration, so the few values are spelt out here.
inline constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
inline constexpr DWORD kDispositionDelete = 0x1;
inline constexpr DWORD kDispositionPosixSemantics = 0x2;
inline constexpr DWORD kDispositionIgnoreReadonly = 0x10;

/// FILE_DISPOSITION_INFO_EX.
struct DispositionInfoEx {
    DWORD flags;
};

/// GetTempPath2W (Windows 11 and recent Windows 10), looked up at run time.
using GetTempPath2WFunction = DWORD(WINAPI*)(DWORD buffer_length, LPWSTR buffer);

}  // namespace vellomark::platform::windows
