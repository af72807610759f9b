/*
 * Trusts readdir's d_type when it is known, and only otherwise calls lstat, so a link never counts
 * as a folder.
 */
#include "platform/posix/entry_kind.h"

#include <dirent.h>
#include <sys/stat.h>

namespace vellomark::platform::posix {

bool is_folder_entry(unsigned char d_type, const std::string& path) {
    if (d_type != DT_UNKNOWN) return d_type == DT_DIR;
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace vellomark::platform::posix
