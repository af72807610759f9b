#include "zip/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELLOMARK_CRC32_CLMUL 1
#endif

namespace vellomark::zip {
namespace {

std::uint32_t zlib_crc32(std::uint32_t crc, std::span<const std::byte> data) {
    uLong value = crc;
    while (!data.empty()) {
        const std::size_t n = std::min<std::size_t>(data.size(), std::numeric_limits<uInt>::max());
        value = ::crc32(value, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(n));
        data = data.subspan(n);
    }
    return static_cast<std::uint32_t>(value);
}

#if VELLOMARK_CRC32_CLMUL

// zlib's table-driven CRC-32 is a fifth of an installation's time; carry-less multiplication
// folds 64 bytes per step instead ("Fast CRC Computation for Generic Polynomials Using
// PCLMULQDQ Instruction", Intel, 2009, with its constants for the reflected polynomial).
// `state` is the inverted CRC; `data` holds at least 64 bytes, a multiple of 16.
#define VELLOMARK_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

VELLOMARK_CLMUL_TARGET inline __m128i load(const std::byte* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

/// x times the two halves of k, folded onto the next 16 bytes.
VELLOMARK_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

VELLOMARK_CLMUL_TARGET std::uint32_t fold_clmul(std::uint32_t state, const std::byte* data,
                                                std::size_t size) {
    __m128i x1 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(state)));
    __m128i x2 = load(data + 16);
    __m128i x3 = load(data + 32);
    __m128i x4 = load(data + 48);
    data += 64;
    size -= 64;

    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    for (; size >= 64; data += 64, size -= 64) {
        x1 = fold(x1, k1k2, load(data));
        x2 = fold(x2, k1k2, load(data + 16));
        x3 = fold(x3, k1k2, load(data + 32));
        x4 = fold(x4, k1k2, load(data + 48));
    }

    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    x1 = fold(x1, k3k4, x2);
    x1 = fold(x1, k3k4, x3);
    x1 = fold(x1, k3k4, x4);
    for (; size >= 16; data += 16, size -= 16) {
        x1 = fold(x1, k3k4, load(data));
    }

    // 128 bits to 64, then Barrett reduction to 32.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x2 = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), x2);

    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), poly, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

bool has_clmul() {
    static const bool supported =
        __builtin_cpu_supports("pclmul") != 0 && __builtin_cpu_supports("sse4.1") != 0;
    return supported;
}

#endif

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::byte> data) {
#if VELLOMARK_CRC32_CLMUL
    if (data.size() >= 64 && has_clmul()) {
        const std::size_t n = data.size() & ~std::size_t{15};
        crc = ~fold_clmul(~crc, data.data(), n);
        data = data.subspan(n);
    }
#endif
    return zlib_crc32(crc, data);
}

}  // namespace vellomark::zip
