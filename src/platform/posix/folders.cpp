/*
 * Both folders come from the Wine folder rules, applied to the inputs that current_wine_inputs
 * gathers.
 */
#include "platform/folders.h"

#include "platform/posix/wine_folders.h"

namespace vellomark::platform {

std::optional<std::string> roaming_app_data_folder() {
    return posix::wine_roaming_folder(posix::current_wine_inputs());
}

std::optional<std::string> temp_folder() {
    return posix::wine_temp_folder(posix::current_wine_inputs());
}

}  // namespace vellomark::platform
