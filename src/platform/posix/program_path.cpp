#include "platform/program_path.h"

#include <unistd.h>

namespace vellomark::platform {

std::optional<std::string> program_path() {
    // readlink does not say how long the target is: the buffer grows until the whole of it fits.
    std::string path(256, '\0');
    for (;;) {
        const auto length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return std::nullopt;
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace vellomark::platform
