// Deflate64 is deflate with a 64 KiB window, length code 285 taking 16 extra bits (base 3)
// and distance codes 30 and 31. No library at hand decodes it, so this is our own, in the
// canonical-Huffman style of zlib's "puff": small and easy to check rather than fast.
#include <array>
#include <vector>

#include "zip/decoders/decoders.h"

namespace vellomark::zip {

namespace {

constexpr std::string_view kInvalid = "invalid deflate64";
constexpr int kMaxBits = 15;
constexpr std::size_t kWindowSize = 65536;
constexpr int kLengthSymbols = 288;
constexpr int kDistanceSymbols = 32;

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

/// A canonical Huffman code: how many codes of each length, and the symbols in code order.
struct Huffman {
    std::array<std::uint16_t, kMaxBits + 1> count{};
    std::array<std::uint16_t, kLengthSymbols> symbol{};

    /// False when the lengths over-subscribe the code. Incomplete codes are accepted; a
    /// code that is not there fails when it is met.
    bool build(std::span<const std::uint8_t> lengths) {
        count.fill(0);
        for (const std::uint8_t length : lengths) {
            ++count[length];
        }
        int left = 1;
        for (int length = 1; length <= kMaxBits; ++length) {
            left = left * 2 - count[static_cast<std::size_t>(length)];
            if (left < 0) {
                return false;
            }
        }
        std::array<std::uint16_t, kMaxBits + 1> offsets{};
        for (std::size_t length = 1; length < kMaxBits; ++length) {
            offsets[length + 1] = static_cast<std::uint16_t>(offsets[length] + count[length]);
        }
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            if (lengths[s] != 0) {
                symbol[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
            }
        }
        return true;
    }
};

class Deflate64Decoder final : public Decoder {
  public:
    explicit Deflate64Decoder(CompressedInput input)
        : input_(std::move(input)), window_(kWindowSize) {}

    [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<std::byte> out) override {
        std::size_t produced = 0;
        while (produced < out.size()) {
            if (copy_length_ > 0) {
                while (copy_length_ > 0 && produced < out.size()) {
                    emit(out, produced, window_[(position_ - copy_distance_) % kWindowSize]);
                    --copy_length_;
                }
                continue;
            }
            std::expected<void, std::string> step;
            switch (state_) {
                case State::block_header:
                    step = block_header();
                    break;
                case State::stored:
                    step = stored_byte(out, produced);
                    break;
                case State::codes:
                    step = code(out, produced);
                    break;
                case State::done:
                    return produced;
            }
            if (!step) {
                return std::unexpected(step.error());
            }
        }
        return produced;
    }

  private:
    enum class State { block_header, stored, codes, done };

    static std::unexpected<std::string> invalid() { return std::unexpected(std::string(kInvalid)); }

    /// Makes at least `n` bits available unless the data ends first.
    std::expected<void, std::string> fill_bits(int n) {
        while (bit_count_ < n) {
            if (auto filled = input_.fill(); !filled) {
                return std::unexpected(filled.error());
            }
            const auto pending = input_.pending();
            if (pending.empty()) {
                return {};
            }
            bits_ |= std::to_integer<std::uint64_t>(pending[0]) << bit_count_;
            bit_count_ += 8;
            input_.consume(1);
        }
        return {};
    }

    std::expected<std::uint32_t, std::string> take_bits(int n) {
        if (auto filled = fill_bits(n); !filled) {
            return std::unexpected(filled.error());
        }
        if (bit_count_ < n) {
            return invalid();
        }
        const auto value = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << n) - 1));
        bits_ >>= n;
        bit_count_ -= n;
        return value;
    }

    /// Decodes one symbol, walking the code one bit at a time (codes are sent from their
    /// first bit, which is the most significant).
    std::expected<int, std::string> decode(const Huffman& huffman) {
        if (auto filled = fill_bits(kMaxBits); !filled) {
            return std::unexpected(filled.error());
        }
        int code = 0;
        int first = 0;
        int index = 0;
        for (int length = 1; length <= kMaxBits && length <= bit_count_; ++length) {
            code |= static_cast<int>((bits_ >> (length - 1)) & 1U);
            const int count = huffman.count[static_cast<std::size_t>(length)];
            if (code - count < first) {
                bits_ >>= length;
                bit_count_ -= length;
                return huffman.symbol[static_cast<std::size_t>(index + (code - first))];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return invalid();
    }

    void emit(std::span<std::byte> out, std::size_t& produced, std::byte value) {
        out[produced++] = value;
        window_[position_ % kWindowSize] = value;
        ++position_;
    }

    std::expected<void, std::string> block_header() {
        if (last_block_) {
            state_ = State::done;
            return {};
        }
        auto header = take_bits(3);
        if (!header) {
            return std::unexpected(header.error());
        }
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
        if (!complement) {
            return std::unexpected(complement.error());
        }
        if (*length != (~*complement & 0xFFFFU)) {
            return invalid();
        }
        stored_left_ = *length;
        state_ = State::stored;
        return {};
    }

    std::expected<void, std::string> stored_byte(std::span<std::byte> out, std::size_t& produced) {
        if (stored_left_ == 0) {
            state_ = State::block_header;
            return {};
        }
        auto value = take_bits(8);
        if (!value) {
            return std::unexpected(value.error());
        }
        emit(out, produced, static_cast<std::byte>(*value));
        --stored_left_;
        return {};
    }

    void fixed_codes() {
        std::array<std::uint8_t, kLengthSymbols> lengths{};
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        }
        (void)lengths_.build(lengths);
        std::array<std::uint8_t, kDistanceSymbols> distances{};
        distances.fill(5);
        (void)distances_.build(distances);
        state_ = State::codes;
    }

    std::expected<void, std::string> dynamic_codes() {
        auto header = take_bits(14);
        if (!header) {
            return std::unexpected(header.error());
        }
        const std::size_t length_count = (*header & 0x1FU) + 257;
        const std::size_t distance_count = ((*header >> 5U) & 0x1FU) + 1;
        const std::size_t code_length_count = (*header >> 10U) + 4;
        if (length_count > 286) {
            return invalid();
        }
        std::array<std::uint8_t, 19> code_lengths{};
        for (std::size_t i = 0; i < code_length_count; ++i) {
            auto length = take_bits(3);
            if (!length) {
                return std::unexpected(length.error());
            }
            code_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(*length);
        }
        Huffman code_length_code;
        if (!code_length_code.build(code_lengths)) {
            return invalid();
        }

        std::array<std::uint8_t, 286 + kDistanceSymbols> lengths{};
        const std::size_t total = length_count + distance_count;
        for (std::size_t i = 0; i < total;) {
            auto symbol = decode(code_length_code);
            if (!symbol) {
                return std::unexpected(symbol.error());
            }
            if (*symbol < 16) {
                lengths[i++] = static_cast<std::uint8_t>(*symbol);
                continue;
            }
            // 16: repeat the previous length 3-6 times; 17: 3-10 zeros; 18: 11-138 zeros.
            const bool previous = *symbol == 16;
            if (previous && i == 0) {
                return invalid();
            }
            const std::uint8_t repeated = previous ? lengths[i - 1] : 0;
            auto extra = take_bits(previous ? 2 : *symbol == 17 ? 3 : 7);
            if (!extra) {
                return std::unexpected(extra.error());
            }
            *extra += *symbol == 18 ? 11U : 3U;
            if (*extra > total - i) {
                return invalid();
            }
            for (std::uint32_t k = 0; k < *extra; ++k) {
                lengths[i++] = repeated;
            }
        }
        if (lengths[256] == 0) {
            return invalid();  // a block that cannot end
        }
        const auto all = std::span<const std::uint8_t>(lengths);
        if (!lengths_.build(all.first(length_count)) ||
            !distances_.build(all.subspan(length_count, distance_count))) {
            return invalid();
        }
        state_ = State::codes;
        return {};
    }

    std::expected<void, std::string> code(std::span<std::byte> out, std::size_t& produced) {
        auto symbol = decode(lengths_);
        if (!symbol) {
            return std::unexpected(symbol.error());
        }
        if (*symbol < 256) {
            emit(out, produced, static_cast<std::byte>(*symbol));
            return {};
        }
        if (*symbol == 256) {
            state_ = State::block_header;
            return {};
        }
        const auto length_index = static_cast<std::size_t>(*symbol - 257);
        if (length_index >= kLengthBase.size()) {
            return invalid();
        }
        auto length_extra = take_bits(kLengthExtra[length_index]);
        if (!length_extra) {
            return std::unexpected(length_extra.error());
        }
        auto distance_symbol = decode(distances_);
        if (!distance_symbol) {
            return std::unexpected(distance_symbol.error());
        }
        const auto distance_index = static_cast<std::size_t>(*distance_symbol);
        auto distance_extra = take_bits(kDistanceExtra[distance_index]);
        if (!distance_extra) {
            return std::unexpected(distance_extra.error());
        }
        const std::uint64_t distance = kDistanceBase[distance_index] + *distance_extra;
        if (distance > position_ || distance > kWindowSize) {
            return invalid();
        }
        copy_length_ = kLengthBase[length_index] + *length_extra;
        copy_distance_ = distance;
        return {};
    }

    InputBuffer input_;
    std::vector<std::byte> window_;
    std::uint64_t position_ = 0;  ///< bytes produced so far; the window holds the last 64 KiB
    std::uint64_t bits_ = 0;
    int bit_count_ = 0;
    State state_ = State::block_header;
    bool last_block_ = false;
    std::uint32_t stored_left_ = 0;
    Huffman lengths_;
    Huffman distances_;
    std::uint64_t copy_length_ = 0;
    std::uint64_t copy_distance_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> make_deflate64_decoder(CompressedInput input) {
    return std::make_unique<Deflate64Decoder>(std::move(input));
}

}  // namespace vellomark::zip
