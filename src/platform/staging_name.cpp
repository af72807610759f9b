#include "platform/staging_name.h"

#include <cstdint>
#include <random>

namespace vellomark::platform {

std::string staging_name() {
    // random_device reads the system's CSPRNG (getrandom on Linux, rand_s on Windows).
    std::random_device source;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string name = ".";
    for (int i = 0; i < 2; ++i) {
        std::uint64_t bits = (std::uint64_t{source()} << 32U) | source();
        for (int k = 0; k < 8; ++k, bits >>= 4U) name.push_back(kDigits[bits & 15U]);
    }
    name += ".tmp";
    return name;
}

}  // namespace vellomark::platform
