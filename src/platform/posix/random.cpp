/*
 * Fills the caller's span from getrandom with no flags, looping until every byte has been written.
 */
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>

#include "platform/fs.h"

namespace vellomark::platform {

std::expected<void, std::string> random_bytes(std::span<unsigned char> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        const auto got = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error_text());
        }
        // A call may return fewer bytes than asked, so the rest is requested on the next pass.
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace vellomark::platform
