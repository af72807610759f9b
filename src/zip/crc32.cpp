#include "zip/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace vellomark::zip {

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::byte> data) {
    uLong value = crc;
    while (!data.empty()) {
        const std::size_t n = std::min<std::size_t>(data.size(), std::numeric_limits<uInt>::max());
        value = ::crc32(value, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(n));
        data = data.subspan(n);
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace vellomark::zip
