// Deflate64 is deflate with a 64 KiB window, length code 285 taking 16 extra bits (base 3)
// and distance codes 30 and 31. No library at hand decodes it, so this is our own: table
// lookup of the codes, a 64-bit bit buffer, and output decoded ahead into a buffer that keeps
// the last 64 KiB as history (memory stays the same whatever the entry's size).
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "zip/decoders/decoders.h"
#include "zip/decoders/huffman_table.h"

namespace vellomark::zip {

namespace {

constexpr std::string_view kInvalid = "invalid deflate64";
constexpr std::size_t kHistory = 65536;
constexpr std::size_t kAhead = 65536;
constexpr std::size_t kSlack = 16;  ///< room for word-wise match copies running past their end
constexpr std::size_t kLengthSymbols = 288;
constexpr std::size_t kDistanceSymbols = 32;

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr std::array<std::uint16_t, 32> kDistanceBase = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> kDistanceExtra = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3, 4,
                                                         4,  5,  5,  6,  6,  7,  7,  8,  8,  9, 9,
                                                         10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

constexpr std::array<SymbolMeaning, kLengthSymbols> length_meanings() {
    std::array<SymbolMeaning, kLengthSymbols> m{};
    for (std::size_t s = 0; s < 256; ++s) {
        m[s] = {.value = static_cast<std::uint16_t>(s), .info = HuffmanEntry::kLiteral};
    }
    m[256] = {.value = 0, .info = HuffmanEntry::kEnd};
    for (std::size_t s = 257; s < 286; ++s) {
        m[s] = {.value = kLengthBase[s - 257], .info = kLengthExtra[s - 257]};
    }
    m[286] = m[287] = {.value = 0, .info = 0, .usable = false};  // in the fixed code, never valid
    return m;
}

constexpr std::array<SymbolMeaning, kDistanceSymbols> distance_meanings() {
    std::array<SymbolMeaning, kDistanceSymbols> m{};
    for (std::size_t s = 0; s < kDistanceSymbols; ++s) {
        m[s] = {.value = kDistanceBase[s], .info = kDistanceExtra[s]};
    }
    return m;
}

constexpr std::array<SymbolMeaning, 19> code_length_meanings() {
    std::array<SymbolMeaning, 19> m{};
    for (std::size_t s = 0; s < m.size(); ++s) {
        m[s] = {.value = static_cast<std::uint16_t>(s), .info = 0};
    }
    return m;
}

constexpr auto kLengthMeanings = length_meanings();
constexpr auto kDistanceMeanings = distance_meanings();
constexpr auto kCodeLengthMeanings = code_length_meanings();

/// The three code tables (some 120 KiB), built again for every block.
struct Deflate64Tables final : DecoderState {
    HuffmanTable lengths;
    HuffmanTable distances;
    HuffmanTable code_lengths;
};

class Deflate64Decoder final : public Decoder {
  public:
    Deflate64Decoder(CompressedInput input, const std::shared_ptr<DecoderStates>& states)
        : buffer_(input.take_buffer(kHistory + kAhead + kSlack)),
          input_(std::move(input)),
          tables_(DecoderStates::take<Deflate64Tables>(states)),
          lengths_(tables_->lengths),
          distances_(tables_->distances),
          code_lengths_(tables_->code_lengths) {}

    [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<std::byte> out) override {
        if (start_ == end_) {
            if (auto more = decode_more(); !more) return std::unexpected(more.error());
        }
        const std::size_t n = std::min(out.size(), end_ - start_);
        std::memcpy(out.data(), buffer_.get() + start_, n);
        start_ += n;
        return n;
    }

  private:
    enum class State { block_header, stored, codes, done };

    static std::unexpected<std::string> invalid() { return std::unexpected(std::string(kInvalid)); }

    // --- bits -------------------------------------------------------------------------------
    // Bits above bit_count_ may hold the next input bytes already (a word load takes eight
    // bytes and counts fewer); a later load puts the same bytes in the same place.

    /// Tops the buffer up to at least 56 bits unless the input ends first.
    std::expected<void, std::string> refill() {
        if (bit_count_ >= 56 || refill_from_word()) return {};
        return refill_bytewise();
    }

    /// The common case, kept small enough to be inlined into the loops: eight input bytes
    /// at hand.
    bool refill_from_word() noexcept {
        if constexpr (std::endian::native == std::endian::little) {
            const auto pending = input_.pending();
            if (pending.size() >= 8) {
                std::uint64_t word = 0;
                std::memcpy(&word, pending.data(), sizeof word);
                bits_ |= word << bit_count_;
                const auto taken = static_cast<std::size_t>((63 - bit_count_) >> 3);
                input_.consume(taken);
                bit_count_ += static_cast<int>(taken * 8);
                return true;
            }
        }
        return false;
    }

    /// Near the end of an input piece or of the data.
    [[gnu::noinline]] std::expected<void, std::string> refill_bytewise() {
        while (bit_count_ < 56) {
            if (auto filled = input_.fill(); !filled) return std::unexpected(filled.error());
            const auto pending = input_.pending();
            if (pending.empty()) break;
            bits_ &= (std::uint64_t{1} << bit_count_) - 1;
            bits_ |= std::to_integer<std::uint64_t>(pending[0]) << bit_count_;
            bit_count_ += 8;
            input_.consume(1);
        }
        return {};
    }

    /// Takes `n` (at most 16) bits that refill() has made available; false when it could not.
    bool take(int n, std::uint32_t& value) {
        if (bit_count_ < n) return false;
        value = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << n) - 1));
        bits_ >>= n;
        bit_count_ -= n;
        return true;
    }

    std::expected<std::uint32_t, std::string> take_bits(int n) {
        if (auto filled = refill(); !filled) return std::unexpected(filled.error());
        std::uint32_t value = 0;
        if (!take(n, value)) return invalid();
        return value;
    }

    /// The next code's entry, consumed; an entry without bits when there is no such code or
    /// the input ends inside it.
    HuffmanEntry decode(const HuffmanTable& table) {
        const HuffmanEntry entry = table.lookup(bits_ & ((std::uint64_t{1} << bit_count_) - 1));
        if (entry.code_bits == 0 || entry.code_bits > bit_count_) return HuffmanEntry{};
        bits_ >>= entry.code_bits;
        bit_count_ -= entry.code_bits;
        return entry;
    }

    // --- output -----------------------------------------------------------------------------

    /// Decodes until kAhead more bytes are there or the stream ends, keeping 64 KiB of history
    /// in front of them.
    std::expected<void, std::string> decode_more() {
        if (end_ > kHistory) {
            std::memmove(buffer_.get(), buffer_.get() + end_ - kHistory, kHistory);
            end_ = start_ = kHistory;
        }
        const std::size_t limit = end_ + kAhead;
        while (end_ < limit && state_ != State::done) {
            std::expected<void, std::string> step;
            if (copy_length_ > 0) {
                copy_match(limit);
                continue;
            }
            switch (state_) {
                case State::block_header:
                    step = block_header();
                    break;
                case State::stored:
                    step = stored(limit);
                    break;
                case State::codes:
                    step = codes(limit);
                    break;
                case State::done:
                    break;
            }
            if (!step) return step;
        }
        return {};
    }

    /// Copies as much of the pending match as fits below `limit`.
    void copy_match(std::size_t limit) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(copy_length_, limit - end_));
        std::byte* to = buffer_.get() + end_;
        const std::byte* from = to - copy_distance_;
        if (copy_distance_ >= 8) {
            // Eight bytes at a time is safe when the source lies at least eight behind; the
            // last word may run up to 7 bytes past the match, into bytes not yet given out.
            for (std::size_t i = 0; i < n; i += 8) {
                std::memcpy(to + i, from + i, 8);
            }
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                to[i] = from[i];
            }
        }
        end_ += n;
        total_ += n;
        copy_length_ -= n;
    }

    // --- blocks -----------------------------------------------------------------------------

    std::expected<void, std::string> block_header() {
        if (last_block_) {
            state_ = State::done;
            return {};
        }
        auto header = take_bits(3);
        if (!header) return std::unexpected(header.error());
        last_block_ = (*header & 1U) != 0;
        switch (*header >> 1U) {
            case 0:
                return start_stored();
            case 1:
                fixed_codes();
                return {};
            case 2:
                return dynamic_codes();
            default:
                return invalid();
        }
    }

    std::expected<void, std::string> start_stored() {
        bits_ >>= bit_count_ % 8;
        bit_count_ -= bit_count_ % 8;
        auto length = take_bits(16);
        auto complement = length ? take_bits(16) : length;
        if (!complement) return std::unexpected(complement.error());
        if (*length != (~*complement & 0xFFFFU)) return invalid();
        stored_left_ = *length;
        state_ = State::stored;
        return {};
    }

    /// Whole bytes still in the bit buffer come first, then the input's own bytes.
    std::expected<void, std::string> stored(std::size_t limit) {
        while (stored_left_ > 0 && end_ < limit) {
            if (bit_count_ >= 8) {
                buffer_[end_++] = static_cast<std::byte>(bits_ & 0xFFU);
                bits_ >>= 8;
                bit_count_ -= 8;
                ++total_;
                --stored_left_;
                continue;
            }
            bits_ = 0;  // the word loads' look-ahead: those bytes are now taken as they are
            if (auto filled = input_.fill(); !filled) return std::unexpected(filled.error());
            const auto pending = input_.pending();
            if (pending.empty()) return invalid();
            const std::size_t n =
                std::min({pending.size(), limit - end_, std::size_t{stored_left_}});
            std::memcpy(buffer_.get() + end_, pending.data(), n);
            input_.consume(n);
            end_ += n;
            total_ += n;
            stored_left_ -= static_cast<std::uint32_t>(n);
        }
        if (stored_left_ == 0) state_ = State::block_header;
        return {};
    }

    void fixed_codes() {
        std::array<std::uint8_t, kLengthSymbols> lengths{};
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        }
        (void)lengths_.build(lengths, kLengthMeanings);
        std::array<std::uint8_t, kDistanceSymbols> distances{};
        distances.fill(5);
        (void)distances_.build(distances, kDistanceMeanings);
        state_ = State::codes;
    }

    std::expected<void, std::string> dynamic_codes() {
        auto header = take_bits(14);
        if (!header) return std::unexpected(header.error());
        const std::size_t length_count = (*header & 0x1FU) + 257;
        const std::size_t distance_count = ((*header >> 5U) & 0x1FU) + 1;
        const std::size_t code_length_count = (*header >> 10U) + 4;
        if (length_count > 286) return invalid();
        std::array<std::uint8_t, 19> code_lengths{};
        for (std::size_t i = 0; i < code_length_count; ++i) {
            auto length = take_bits(3);
            if (!length) return std::unexpected(length.error());
            code_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(*length);
        }
        if (!code_lengths_.build(code_lengths, kCodeLengthMeanings)) return invalid();

        std::array<std::uint8_t, 286 + kDistanceSymbols> lengths{};
        const std::size_t total = length_count + distance_count;
        for (std::size_t i = 0; i < total;) {
            if (auto filled = refill(); !filled) return std::unexpected(filled.error());
            const HuffmanEntry entry = decode(code_lengths_);
            if (entry.code_bits == 0) return invalid();
            const unsigned symbol = entry.value;
            if (symbol < 16) {
                lengths[i++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            // 16: repeat the previous length 3-6 times; 17: 3-10 zeros; 18: 11-138 zeros.
            const bool previous = symbol == 16;
            if (previous && i == 0) return invalid();
            const std::uint8_t repeated = previous ? lengths[i - 1] : 0;
            std::uint32_t extra = 0;
            if (!take(previous ? 2 : symbol == 17 ? 3 : 7, extra)) return invalid();
            extra += symbol == 18 ? 11U : 3U;
            if (extra > total - i) return invalid();
            for (std::uint32_t k = 0; k < extra; ++k) {
                lengths[i++] = repeated;
            }
        }
        if (lengths[256] == 0) return invalid();  // a block that cannot end
        const auto all = std::span<const std::uint8_t>(lengths);
        if (!lengths_.build(all.first(length_count), kLengthMeanings) ||
            !distances_.build(all.subspan(length_count, distance_count), kDistanceMeanings)) {
            return invalid();
        }
        state_ = State::codes;
        return {};
    }

    /// The hot loop: literals and matches until the block ends or `limit` is reached. A
    /// literal/length code with its extra bits takes at most 31 bits and a distance code
    /// with its extra bits at most 29, so one refill before each is enough.
    std::expected<void, std::string> codes(std::size_t limit) {
        while (end_ < limit) {
            if (auto filled = refill(); !filled) return std::unexpected(filled.error());
            const HuffmanEntry symbol = decode(lengths_);
            if (symbol.code_bits == 0) return invalid();
            if ((symbol.info & HuffmanEntry::kLiteral) != 0) {
                buffer_[end_++] = static_cast<std::byte>(symbol.value);
                ++total_;
                continue;
            }
            if ((symbol.info & HuffmanEntry::kEnd) != 0) {
                state_ = State::block_header;
                return {};
            }
            std::uint32_t length_extra = 0;
            if (!take(symbol.info & HuffmanEntry::kExtraMask, length_extra)) return invalid();
            if (auto filled = refill(); !filled) return std::unexpected(filled.error());
            const HuffmanEntry distance_code = decode(distances_);
            if (distance_code.code_bits == 0) return invalid();
            std::uint32_t distance_extra = 0;
            if (!take(distance_code.info & HuffmanEntry::kExtraMask, distance_extra)) {
                return invalid();
            }
            const std::uint64_t distance = distance_code.value + std::uint64_t{distance_extra};
            if (distance > total_ || distance > kHistory) return invalid();
            copy_length_ = symbol.value + length_extra;
            copy_distance_ = static_cast<std::size_t>(distance);
            copy_match(limit);
        }
        return {};
    }

    BufferPool::Buffer buffer_;  ///< not zeroed: only decoded bytes are read
    InputBuffer input_;
    std::size_t start_ = 0;    ///< first byte not yet given out
    std::size_t end_ = 0;      ///< end of the bytes decoded so far
    std::uint64_t total_ = 0;  ///< bytes decoded since the start of the stream
    std::uint64_t bits_ = 0;
    int bit_count_ = 0;
    State state_ = State::block_header;
    bool last_block_ = false;
    std::uint32_t stored_left_ = 0;
    DecoderStates::Lent<Deflate64Tables> tables_;
    HuffmanTable& lengths_;
    HuffmanTable& distances_;
    HuffmanTable& code_lengths_;
    std::uint64_t copy_length_ = 0;
    std::size_t copy_distance_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> make_deflate64_decoder(CompressedInput input,
                                                const std::shared_ptr<DecoderStates>& states) {
    return std::make_unique<Deflate64Decoder>(std::move(input), states);
}

}  // namespace vellomark::zip
