#include "platform/folders.h"

#include <cstdlib>

#include "platform/posix/wine_roaming.h"

namespace vellomark::platform {

std::optional<std::string> roaming_app_data_folder() {
    return posix::wine_roaming_folder(posix::current_wine_roaming_inputs());
}

std::optional<std::string> temp_folder() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && *tmpdir != '\0') return std::string(tmpdir);
    return std::string("/tmp");
}

}  // namespace vellomark::platform
