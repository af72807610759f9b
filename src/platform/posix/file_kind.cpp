#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/file_objects.h"

namespace vellomark::platform::posix {

int not_regular_error(mode_t mode) {
    if (S_ISREG(mode)) return 0;
    // A folder opens for reading on POSIX; it is refused as Windows refuses it on opening.
    if (S_ISDIR(mode)) return EISDIR;
    if (S_ISFIFO(mode) || S_ISSOCK(mode)) return ESPIPE;
    return EINVAL;
}

}  // namespace vellomark::platform::posix
