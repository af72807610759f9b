// The deflate64 decoder against a writer of our own: the fuzzer's bytes describe blocks (stored,
// fixed codes, dynamic codes) of literals and matches with any length and distance deflate64
// allows (code 285 with its 16 extra bits, distance codes 30 and 31, the whole 64 KiB window);
// the writer turns them into a stream, and the decoder must give back exactly the bytes they
// stand for.
#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <vector>

#include "support/checks.h"
#include "zip/decoders/decoders.h"

namespace vellomark::fuzz {
namespace {

// The format's tables, written out here apart from the decoder's so that a slip in either shows.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr std::array<std::uint32_t, 32> kDistanceBase = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> kDistanceExtra = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3, 4,
                                                         4,  5,  5,  6,  6,  7,  7,  8,  8,  9, 9,
                                                         10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};
// Three windows: every distance up to 64 KiB, and a history that has moved on twice. More output
// made each run slower without reaching any other code.
constexpr std::size_t kMaxOutput = std::size_t{3} << 16;

/// The fuzzer's bytes, taken from the front; zeros once they run out.
class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    [[nodiscard]] bool empty() const { return at_ >= size_; }
    std::uint32_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t word() { return byte() | (byte() << 8U); }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct Token {
    std::uint32_t literal = 0;  ///< when length is 0
    std::uint32_t length = 0;
    std::uint32_t distance = 0;
    bool long_code = false;  ///< length sent as code 285 even where a shorter code exists
};

/// The length code and extra-bit value for `length`.
std::pair<std::size_t, std::uint32_t> length_code(std::uint32_t length, bool long_code) {
    if (long_code || length > 258) return {28, length - 3};
    std::size_t code = 27;
    while (kLengthBase[code] > length) --code;
    return {code, length - kLengthBase[code]};
}

std::pair<std::size_t, std::uint32_t> distance_code(std::uint32_t distance) {
    std::size_t code = 31;
    while (kDistanceBase[code] > distance) --code;
    return {code, distance - kDistanceBase[code]};
}

class BitWriter {
  public:
    void bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            pending_ |= ((value >> i) & 1U) << filled_;
            if (++filled_ == 8) flush_byte();
        }
    }
    /// Huffman codes go out from their most significant bit.
    void code(std::uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) bits((code >> i) & 1U, 1);
    }
    void align() {
        if (filled_ > 0) flush_byte();
    }
    std::string finish() {
        align();
        return out_;
    }

  private:
    void flush_byte() {
        out_.push_back(static_cast<char>(pending_));
        pending_ = 0;
        filled_ = 0;
    }
    std::string out_;
    std::uint32_t pending_ = 0;
    int filled_ = 0;
};

/// Canonical codes for the given lengths, as deflate assigns them.
std::vector<std::uint32_t> canonical_codes(const std::vector<std::uint8_t>& lengths) {
    std::array<std::uint32_t, 16> count{};
    for (const auto l : lengths) ++count[l];
    count[0] = 0;
    std::array<std::uint32_t, 16> next{};
    std::uint32_t code = 0;
    for (std::size_t bits = 1; bits < 16; ++bits) {
        code = (code + count[bits - 1]) << 1U;
        next[bits] = code;
    }
    std::vector<std::uint32_t> codes(lengths.size());
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
    }
    return codes;
}

/// Lengths of a complete code over the used symbols (one symbol alone gets length 1); which of
/// them get the shorter length is the fuzzer's choice.
std::vector<std::uint8_t> complete_lengths(const std::vector<bool>& used, Bytes& in) {
    std::vector<std::size_t> symbols;
    for (std::size_t s = 0; s < used.size(); ++s) {
        if (used[s]) symbols.push_back(s);
    }
    std::vector<std::uint8_t> lengths(used.size(), 0);
    if (symbols.size() == 1) {
        lengths[symbols[0]] = 1;
        return lengths;
    }
    if (symbols.empty()) return lengths;
    const auto k = static_cast<std::uint32_t>(symbols.size());
    const auto longest = static_cast<int>(std::bit_width(k - 1));
    const std::uint32_t shorter = (std::uint32_t{1} << longest) - k;
    std::rotate(symbols.begin(), symbols.begin() + in.byte() % k, symbols.end());
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        lengths[symbols[i]] = static_cast<std::uint8_t>(i < shorter ? longest - 1 : longest);
    }
    return lengths;
}

struct Symbol {
    std::uint32_t value;
    std::uint32_t extra = 0;
    int extra_bits = 0;
};

class Writer {
  public:
    void stored(std::string_view bytes, bool last) {
        out_.bits(last ? 1 : 0, 1);
        out_.bits(0, 2);
        out_.align();
        out_.bits(static_cast<std::uint32_t>(bytes.size()), 16);
        out_.bits(static_cast<std::uint32_t>(~bytes.size() & 0xFFFFU), 16);
        for (const char c : bytes) out_.bits(static_cast<unsigned char>(c), 8);
    }

    void fixed(const std::vector<Token>& tokens, bool last) {
        out_.bits(last ? 1 : 0, 1);
        out_.bits(1, 2);
        std::vector<std::uint8_t> lengths(288);
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        }
        const std::vector<std::uint8_t> distances(32, 5);
        symbols(tokens, lengths, distances);
    }

    void dynamic(const std::vector<Token>& tokens, bool last, Bytes& in) {
        std::vector<bool> used_lengths(286, false);
        std::vector<bool> used_distances(32, false);
        used_lengths[256] = true;
        for (const Token& t : tokens) {
            if (t.length == 0) {
                used_lengths[t.literal] = true;
                continue;
            }
            used_lengths[257 + length_code(t.length, t.long_code).first] = true;
            used_distances[distance_code(t.distance).first] = true;
        }
        const auto lengths = complete_lengths(used_lengths, in);
        const auto distances = complete_lengths(used_distances, in);
        std::size_t length_count = 286;
        while (length_count > 257 && lengths[length_count - 1] == 0) --length_count;
        std::size_t distance_count = 32;
        while (distance_count > 1 && distances[distance_count - 1] == 0) --distance_count;

        // Both lists of lengths as one run, written with repeat codes where they fit.
        std::vector<std::uint8_t> all(lengths.begin(),
                                      lengths.begin() + std::ptrdiff_t(length_count));
        all.insert(all.end(), distances.begin(),
                   distances.begin() + std::ptrdiff_t(distance_count));
        std::vector<Symbol> runs;
        for (std::size_t i = 0; i < all.size();) {
            std::size_t same = 1;
            while (i + same < all.size() && all[i + same] == all[i]) ++same;
            if (all[i] == 0 && same >= 11) {
                const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(same, 138));
                runs.push_back({18, n - 11, 7});
                i += n;
            } else if (all[i] == 0 && same >= 3) {
                runs.push_back({17, static_cast<std::uint32_t>(same > 10 ? 10 : same) - 3, 3});
                i += same > 10 ? 10 : same;
            } else if (i > 0 && all[i] == all[i - 1] && same >= 3) {
                const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(same, 6));
                runs.push_back({16, n - 3, 2});
                i += n;
            } else {
                runs.push_back({all[i]});
                ++i;
            }
        }
        std::vector<bool> used_code_lengths(19, false);
        for (const Symbol& r : runs) used_code_lengths[r.value] = true;
        const auto code_lengths = complete_lengths(used_code_lengths, in);
        std::size_t code_length_count = 19;
        while (code_length_count > 4 &&
               code_lengths[kCodeLengthOrder[code_length_count - 1]] == 0) {
            --code_length_count;
        }

        out_.bits(last ? 1 : 0, 1);
        out_.bits(2, 2);
        out_.bits(static_cast<std::uint32_t>(length_count - 257), 5);
        out_.bits(static_cast<std::uint32_t>(distance_count - 1), 5);
        out_.bits(static_cast<std::uint32_t>(code_length_count - 4), 4);
        for (std::size_t i = 0; i < code_length_count; ++i) {
            out_.bits(code_lengths[kCodeLengthOrder[i]], 3);
        }
        const auto codes = canonical_codes(code_lengths);
        for (const Symbol& r : runs) {
            out_.code(codes[r.value], code_lengths[r.value]);
            out_.bits(r.extra, r.extra_bits);
        }
        symbols(tokens, lengths, distances);
    }

    std::string finish() { return out_.finish(); }

  private:
    void symbols(const std::vector<Token>& tokens, const std::vector<std::uint8_t>& lengths,
                 const std::vector<std::uint8_t>& distances) {
        const auto codes = canonical_codes(lengths);
        const auto distance_codes = canonical_codes(distances);
        for (const Token& t : tokens) {
            if (t.length == 0) {
                out_.code(codes[t.literal], lengths[t.literal]);
                continue;
            }
            const auto [code, extra] = length_code(t.length, t.long_code);
            out_.code(codes[257 + code], lengths[257 + code]);
            out_.bits(extra, kLengthExtra[code]);
            const auto [dcode, dextra] = distance_code(t.distance);
            out_.code(distance_codes[dcode], distances[dcode]);
            out_.bits(dextra, kDistanceExtra[dcode]);
        }
        out_.code(codes[256], lengths[256]);
    }

    BitWriter out_;
};

/// Decodes into `out`, which keeps its room from run to run.
void decode(const std::string& stream, std::size_t piece, std::optional<std::string>& error,
            std::string& out) {
    auto source = std::make_shared<zip::MemorySource>(stream);
    // One pool for every run, as one archive lends its buffers to entry after entry: fresh
    // buffers each time cost more, under the sanitizers, than most decodes.
    static const auto pool = std::make_shared<zip::BufferPool>();
    static const auto states = std::make_shared<zip::DecoderStates>();
    auto decoder =
        zip::make_deflate64_decoder(zip::CompressedInput(source, 0, stream.size(), pool), states);
    out.clear();
    std::vector<std::byte> buffer(piece);
    while (true) {
        auto n = decoder->read(buffer);
        if (!n) {
            error = n.error();
            return;
        }
        if (*n == 0) return;
        out.append(reinterpret_cast<const char*>(buffer.data()), *n);
        check(out.size() <= kMaxOutput + 65538, "the decoder gave more than was written");
    }
}

}  // namespace
}  // namespace vellomark::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vellomark::fuzz;
    Bytes in(data, size);
    Writer writer;
    // Kept from run to run with its room: growing a fresh string to hundreds of KiB byte by byte
    // was most of a run's time under the sanitizers.
    static std::string expected;
    expected.clear();
    expected.reserve(kMaxOutput + 65538);
    do {
        const std::uint32_t header = in.byte();
        constexpr bool last = false;  // the closing block below is the last one
        if (header % 3 == 0) {
            std::string stored;
            for (std::uint32_t n = in.word() % 2048; n > 0; --n)
                stored.push_back(static_cast<char>(in.byte()));
            writer.stored(stored, last);
            expected += stored;
            continue;
        }
        std::vector<Token> tokens;
        for (std::uint32_t n = in.byte() + 1; n > 0 && expected.size() < kMaxOutput; --n) {
            const std::uint32_t kind = in.byte();
            if (kind % 4 != 0 || expected.empty()) {
                tokens.push_back({.literal = in.byte()});
                expected.push_back(static_cast<char>(tokens.back().literal));
                continue;
            }
            Token t;
            t.long_code = (kind & 4U) != 0;
            t.length = (kind & 8U) != 0 ? 3 + in.word() : 3 + in.byte();  // up to 65,538
            // Distances up to the whole window (distance codes 30 and 31 reach 49,153..65,536).
            const auto reach =
                static_cast<std::uint32_t>(std::min<std::size_t>(expected.size(), 65536));
            t.distance = 1 + ((in.word() | (in.byte() << 16U)) % reach);
            // In steps of at most the distance, so that each step copies bytes already there.
            for (std::size_t left = t.length; left > 0;) {
                const std::size_t step = std::min<std::size_t>(left, t.distance);
                expected.append(expected, expected.size() - t.distance, step);
                left -= step;
            }
            tokens.push_back(t);
        }
        if (header % 3 == 1) {
            writer.fixed(tokens, last);
        } else {
            writer.dynamic(tokens, last, in);
        }
    } while (!in.empty() && expected.size() < kMaxOutput);
    if ((size & 1U) != 0) {
        writer.stored({}, true);
    } else {
        writer.fixed({}, true);
    }
    const std::string stream = writer.finish();

    for (const std::size_t piece : {std::size_t{65536}, std::size_t{1} + size % 4099}) {
        std::optional<std::string> error;
        static std::string got;
        decode(stream, piece, error, got);
        check(!error, "the decoder refused a stream the writer made: " + error.value_or(""));
        check(got.size() == expected.size(), "decoded " + std::to_string(got.size()) +
                                                 " bytes of " + std::to_string(expected.size()));
        check(got == expected, "decoded bytes differ from what the writer wrote");
    }
    return 0;
}
