/*
 * Joins names onto an open folder's path, and clears a folder's staging leftovers when no one
 * holds its lock.
 */
#include "platform/folder.h"

#include "platform/paths.h"

namespace vellomark::platform {

std::string Folder::path_of(std::string_view name) const { return join(path(), name); }

void remove_staging_leftovers(std::string_view path) {
    auto folder = open_folder(path);
    // Locks without waiting, so a busy folder or a folder that fails to open keeps its files.
    if (folder && (*folder)->lock(false)) (*folder)->remove_staging_leftovers();
}

}  // namespace vellomark::platform
