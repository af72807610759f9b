/*
 * Builds a two-level decoding table for a canonical Huffman code from each symbol's code length.
 * It counts the lengths, refuses a set that over-subscribes the code space, and gives out
 * canonical codes in symbol order. Each code is bit-reversed so the reader's low bits can index
 * it, and its entry is repeated in every slot those bits reach. Codes longer than kPrimaryBits go
 * through a link entry to a second-level table indexed by the bits above the first ten.
 */
#include "zip/decoders/huffman_table.h"

namespace vellomark::zip {
namespace {

/// Deflate sends a code from its most significant bit; the reader takes bits from the bottom.
std::uint32_t reversed(std::uint32_t code, int bits) {
    std::uint32_t out = 0;
    for (int i = 0; i < bits; ++i) {
        out = (out << 1U) | ((code >> i) & 1U);
    }
    return out;
}

}  // namespace

bool HuffmanTable::build(std::span<const std::uint8_t> lengths,
                         std::span<const SymbolMeaning> meaning) {
    std::array<std::uint32_t, kMaxBits + 1> count{};
    for (const std::uint8_t length : lengths) {
        ++count[length];
    }
    // Unused symbols (length 0) take no code space, so they must not feed the subscription check
    // or the first-code sums.
    count[0] = 0;
    int left = 1;
    for (std::size_t length = 1; length <= kMaxBits; ++length) {
        // left is the number of codes still free at this length; lengths {1,1,1} give 2 - 3 = -1
        // and are refused, while an incomplete code keeps left above 0 and passes.
        left = left * 2 - static_cast<int>(count[length]);
        if (left < 0) return false;
    }
    std::array<std::uint32_t, kMaxBits + 1> next{};
    for (std::size_t length = 1; length <= kMaxBits; ++length) {
        // The first canonical code of each length; with one 1-bit and two 2-bit codes, next[1] = 0
        // and next[2] = (0 + 1) << 1 = 2.
        next[length] = (next[length - 1] + count[length - 1]) << 1U;
    }

    // Slots that no code reaches in an incomplete code stay entries with no bits.
    primary_.fill(HuffmanEntry{});
    std::uint16_t links = 0;
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        const int bits = lengths[s];
        if (bits == 0) continue;
        const std::uint32_t code = reversed(next[static_cast<std::size_t>(bits)]++, bits);
        HuffmanEntry entry{
            .value = meaning[s].value,
            .code_bits = meaning[s].usable ? static_cast<std::uint8_t>(bits) : std::uint8_t{0},
            .info = meaning[s].info};
        if (bits <= kPrimaryBits) {
            // A short code's entry repeats every 2^bits slots, so any later bits still find it; a
            // 3-bit reversed code 5 fills 5, 13, 21 and so on.
            for (std::uint32_t i = code; i < primary_.size(); i += 1U << bits) {
                primary_[i] = entry;
            }
            continue;
        }
        HuffmanEntry& link = primary_[code & ((1U << kPrimaryBits) - 1)];
        if ((link.info & HuffmanEntry::kLink) == 0) {
            // The second-level table is cleared when first linked, because a slot there may hold
            // an entry from an earlier build.
            link = HuffmanEntry{.value = links++, .code_bits = 0, .info = HuffmanEntry::kLink};
            std::fill_n(secondary_.begin() + (std::ptrdiff_t{link.value} << kSecondaryBits),
                        std::size_t{1} << kSecondaryBits, HuffmanEntry{});
        }
        const std::size_t base = std::size_t{link.value} << kSecondaryBits;
        for (std::uint32_t i = code >> kPrimaryBits; i < (1U << kSecondaryBits);
             i += 1U << (bits - kPrimaryBits)) {
            secondary_[base + i] = entry;
        }
    }
    return true;
}

}  // namespace vellomark::zip
