/*
 * Shows native path bytes as text by passing them through utf8_lossy.
 */
#include "common/utf8.h"
#include "platform/fs.h"

namespace vellomark::platform {

std::string display_text(std::string_view native) { return utf8_lossy(native); }

}  // namespace vellomark::platform
