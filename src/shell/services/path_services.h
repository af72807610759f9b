/// @brief The path service: base directories and the POSIX path rules.
#pragma once

#include <functional>
#include <string>

#include "shell/services/base_directories.h"
#include "shell/services/service_table.h"

namespace vellomark::shell::services {

/// Where the path service learns the user's folders and the working folder, asked for each call.
struct PathEnvironment {
    std::function<UserFolders()> folders;
    std::function<std::string()> working_folder;
};

/// path.resolve_directory, resolve, normalize, join, dirname, extname, basename, is_absolute.
void add_path_services(ServiceTable& table, PathEnvironment environment);

}  // namespace vellomark::shell::services
