#include "common/utf8.h"
#include "platform/fs.h"
#include "platform/windows/wide_text.h"

namespace vellomark::platform {

std::string display_text(std::string_view native) {
    if (const auto wide = windows::to_wide(native)) return windows::from_wide(*wide);
    return utf8_lossy(native);  // a path holding NUL reaches no file; shown as it is
}

}  // namespace vellomark::platform
