/// @brief Table lookup of canonical Huffman codes sent least significant bit first (deflate).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vellomark::zip {

/// What a code stands for, decoded once when the table is built so the hot loop only looks.
struct HuffmanEntry {
    static constexpr std::uint8_t kLiteral = 0x80;  ///< `value` is the byte
    static constexpr std::uint8_t kEnd = 0x40;      ///< end of block
    static constexpr std::uint8_t kLink = 0x20;     ///< `value` is a second-level table
    static constexpr std::uint8_t kExtraMask = 0x1F;

    // No default values: the tables are filled by build(), and zeroing them for every entry
    // of an archive would cost more than decoding a small one.
    std::uint16_t value;     ///< literal, base of a length or distance, or table link
    std::uint8_t code_bits;  ///< bits the code takes; 0: no such code (or an unusable one)
    std::uint8_t info;       ///< flags above, or the count of extra bits that follow
};

/// What each symbol of an alphabet means (length and distance bases, extra bits, literals).
struct SymbolMeaning {
    std::uint16_t value = 0;
    std::uint8_t info = 0;
    bool usable = true;  ///< false: it may take code space but is refused when met
};

/// Codes of up to 15 bits: a first level indexed by the next kPrimaryBits bits and, for longer
/// codes, second-level tables indexed by the 5 bits after them. The size is fixed, so building
/// a block's codes allocates nothing.
class HuffmanTable {
  public:
    static constexpr int kMaxBits = 15;
    static constexpr int kPrimaryBits = 10;
    static constexpr int kSecondaryBits = kMaxBits - kPrimaryBits;
    static constexpr std::size_t kMaxSymbols = 288;

    /// From the code lengths of symbols 0..n-1 (0: unused); `meaning` gives what symbol s
    /// stands for. False when the lengths over-subscribe the code; an incomplete code is
    /// accepted, and a missing code is an entry with no bits.
    [[nodiscard]] bool build(std::span<const std::uint8_t> lengths,
                             std::span<const SymbolMeaning> meaning);

    /// The entry for the code at the bottom of `bits` (later bits above it).
    [[nodiscard]] HuffmanEntry lookup(std::uint64_t bits) const noexcept {
        const HuffmanEntry first = primary_[bits & ((1U << kPrimaryBits) - 1)];
        if ((first.info & HuffmanEntry::kLink) == 0) return first;
        return secondary_[(std::size_t{first.value} << kSecondaryBits) +
                          ((bits >> kPrimaryBits) & ((1U << kSecondaryBits) - 1))];
    }

  private:
    std::array<HuffmanEntry, std::size_t{1} << kPrimaryBits> primary_;
    // At most one second-level table per symbol with a long code.
    std::array<HuffmanEntry, kMaxSymbols << kSecondaryBits> secondary_;
};

}  // namespace vellomark::zip
