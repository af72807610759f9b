#include <cerrno>
#include <cstring>
#include <string>

#include "platform/fs.h"

namespace vellomark::platform {
namespace {

// strerror_r comes in two shapes: GNU returns the text, XSI fills the buffer and returns a code.
[[maybe_unused]] const char* strerror_text(const char* gnu_result, const char* /*buffer*/) {
    return gnu_result;
}
[[maybe_unused]] const char* strerror_text(int xsi_result, const char* buffer) {
    return xsi_result == 0 ? buffer : "Unknown error";
}

}  // namespace

std::string os_error_text(int code) {
    char buffer[256] = {};
    std::string text = strerror_text(strerror_r(code, buffer, sizeof buffer), buffer);
    text += " (os error ";
    text += std::to_string(code);
    text += ')';
    return text;
}

std::string last_os_error_text() { return os_error_text(errno); }

}  // namespace vellomark::platform
