// System error texts: the system's own message, then " (os error N)".
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/fs.h"
#include "win_fixture.h"

namespace vellomark::platform {
namespace {

using vellomark::testing::narrow;
using vellomark::testing::running_under_wine;

// Asks the system for the code's message using the default language search order, with inserts
// left unexpanded. A failed lookup returns 0 and so an empty string, which then fails the
// line-break check below.
std::wstring system_message(DWORD code) {
    wchar_t buffer[1024];
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, buffer, 1024, nullptr);
    return std::wstring(buffer, n);
}

TEST(OsErrorText, IsTheSystemMessageWithoutItsLineBreakThenTheCode) {
    for (const DWORD code : {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_ACCESS_DENIED},
                             DWORD{ERROR_SHARING_VIOLATION}, DWORD{ERROR_DIRECTORY}}) {
        std::wstring message = system_message(code);
        ASSERT_TRUE(message.ends_with(L"\r\n")) << code;
        // Drops the trailing CR LF, which os_error_text is expected to leave out.
        message.resize(message.size() - 2);
        EXPECT_EQ(os_error_text(static_cast<int>(code)),
                  narrow(message) + " (os error " + std::to_string(code) + ")");
    }
    if (running_under_wine()) {
        EXPECT_EQ(os_error_text(5), "Access denied. (os error 5)");
        EXPECT_EQ(os_error_text(32), "Sharing violation. (os error 32)");
    }
}

TEST(OsErrorText, NamesUnknownCodes) {
    // 0x2FFFFFFF is 805306367 in decimal; a code with no system message gets a fixed text followed
    // by the code.
    EXPECT_EQ(os_error_text(0x2FFFFFFF), "Unknown error (os error 805306367)");
}

TEST(LastOsErrorText, ReadsTheThreadsLastError) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(last_os_error_text(), os_error_text(ERROR_PATH_NOT_FOUND));
}

}  // namespace
}  // namespace vellomark::platform
