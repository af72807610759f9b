#include "platform/random.h"

// bcrypt.h needs the types of windows.h first.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <algorithm>
#include <cstdio>

namespace vellomark::platform {

std::expected<void, std::string> random_bytes(std::span<unsigned char> out) {
    // BCryptGenRandom takes a 32-bit length: a larger request is filled piece by piece.
    constexpr std::size_t kMost = 1U << 30U;
    for (std::size_t filled = 0; filled < out.size();) {
        const auto piece = std::min(out.size() - filled, kMost);
        const NTSTATUS status =
            ::BCryptGenRandom(nullptr, out.data() + filled, static_cast<ULONG>(piece),
                              BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) {
            char text[64];
            std::snprintf(text, sizeof text, "the system's random source failed (status 0x%08lX)",
                          static_cast<unsigned long>(status));
            return std::unexpected(std::string(text));
        }
        filled += piece;
    }
    return {};
}

}  // namespace vellomark::platform
