// The deflate64 decoder: 7-Zip's archives that reach back past 32 KiB, and hand-made
// streams for what 7-Zip never writes (length code 285 with its 16 extra bits).
#include <gtest/gtest.h>

#include <array>
#include <variant>

#include "archive_builder.h"
#include "test_support.h"

namespace vellomark::zip::test {
namespace {

TEST(Deflate64, SevenZipArchivesUsingTheWholeWindow) {
    TempDir dir;
    // Blocks repeated at distances of 40 000 (distance code 30) and 50 000 (code 31): only a
    // 64 KiB window finds them, and the archive is small only if 7-Zip used them.
    const std::string forty = sample_bytes(40'000, 20, false);
    const std::string fifty = sample_bytes(50'000, 21, false);
    const std::string content = forty + forty + fifty + fifty + fifty;
    write_file(dir / "in" / "A.ex5", content);
    write_file(dir / "in" / "zeros.bin", std::string(1'000'000, '\0'));
    ASSERT_NO_FATAL_FAILURE(
        run(dir / "in", "7zz a -tzip -mm=Deflate64 -mx9 ../out.zip A.ex5 zeros.bin"));
    auto archive = open_path(dir / "out.zip");
    ASSERT_TRUE(archive) << archive.error();
    ASSERT_EQ(archive->info(0).method, 9);
    EXPECT_LT(archive->info(0).compressed_size, 100'000U);
    EXPECT_EQ(read_entry(*archive, 0), content);
    EXPECT_EQ(read_entry(*archive, 1), std::string(1'000'000, '\0'));
}

TEST(Deflate64, SevenZipBlocksOfEveryKindReadInAnyPieceSize) {
    TempDir dir;
    // Text, noise (7-Zip stores it in stored blocks) and long runs, at two levels.
    const std::string content = sample_bytes(200'000, 23, true) + sample_bytes(90'000, 24, false) +
                                std::string(70'000, 'x') + sample_bytes(150'000, 25, true);
    write_file(dir / "in" / "A.ex5", content);
    ASSERT_NO_FATAL_FAILURE(run(dir / "in", "7zz a -tzip -mm=Deflate64 -mx1 ../fast.zip A.ex5"));
    ASSERT_NO_FATAL_FAILURE(run(dir / "in", "7zz a -tzip -mm=Deflate64 -mx9 ../best.zip A.ex5"));
    for (const char* name : {"fast.zip", "best.zip"}) {
        auto archive = open_path(dir / name);
        ASSERT_TRUE(archive) << archive.error();
        ASSERT_EQ(archive->info(0).method, 9);
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{13}, std::size_t{8192}, std::size_t{1} << 20}) {
            auto read = read_entry(*archive, 0, piece);
            ASSERT_TRUE(read) << name << " piece " << piece << ": " << read.error();
            EXPECT_EQ(*read, content) << name << " piece " << piece;
        }
    }
}

/// Writes deflate64 blocks with the fixed codes, for streams 7-Zip would not make.
class Deflate64Writer {
  public:
    struct Match {
        std::uint32_t length;
        std::uint32_t distance;
    };
    using Token = std::variant<std::string, Match>;

    void stored_block(std::string_view bytes, bool last) {
        bits(last ? 1 : 0, 1);
        bits(0, 2);
        if (count_ > 0) {
            bits(0, 8 - count_);
        }
        bits(static_cast<std::uint32_t>(bytes.size()), 16);
        bits(static_cast<std::uint32_t>(~bytes.size() & 0xFFFFU), 16);
        for (const char c : bytes) {
            bits(static_cast<unsigned char>(c), 8);
        }
    }

    /// Lengths always go out as code 285 (base 3 and 16 extra bits), the code under test.
    void fixed_block(const std::vector<Token>& tokens, bool last) {
        bits(last ? 1 : 0, 1);
        bits(1, 2);
        for (const Token& token : tokens) {
            if (const auto* literals = std::get_if<std::string>(&token)) {
                for (const char c : *literals) {
                    symbol(static_cast<unsigned char>(c));
                }
                continue;
            }
            const Match& m = std::get<Match>(token);
            symbol(285);
            bits(m.length - 3, 16);
            distance(m.distance);
        }
        symbol(256);
    }

    std::string finish() {
        if (count_ > 0) {
            bits(0, 8 - count_);
        }
        return out_;
    }

  private:
    void bits(std::uint32_t value, int n) {
        for (int i = 0; i < n; ++i) {
            pending_ |= static_cast<std::uint8_t>(((value >> i) & 1U) << count_);
            if (++count_ == 8) {
                out_ += static_cast<char>(pending_);
                pending_ = 0;
                count_ = 0;
            }
        }
    }
    /// Huffman codes go out from their most significant bit.
    void code(std::uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            bits((value >> i) & 1U, 1);
        }
    }
    void symbol(std::uint32_t s) {
        if (s < 144) {
            code(0x30 + s, 8);
        } else if (s < 256) {
            code(0x190 + s - 144, 9);
        } else if (s < 280) {
            code(s - 256, 7);
        } else {
            code(0xC0 + s - 280, 8);
        }
    }
    void distance(std::uint32_t d) {
        // Code c covers distances from base(c) with extra(c) bits; 30 and 31 are deflate64's.
        std::uint32_t base = 1;
        for (std::uint32_t c = 0; c < 32; ++c) {
            const std::uint32_t extra = c < 4 ? 0 : c / 2 - 1;
            if (d < base + (1U << extra)) {
                code(c, 5);
                bits(d - base, static_cast<int>(extra));
                return;
            }
            base += 1U << extra;
        }
        FAIL() << "distance " << d;
    }

    std::string out_;
    std::uint8_t pending_ = 0;
    int count_ = 0;
};

/// What the tokens stand for, expanded the plain LZ77 way.
std::string expand(const std::string& start, const std::vector<Deflate64Writer::Token>& tokens) {
    std::string out = start;
    for (const auto& token : tokens) {
        if (const auto* literals = std::get_if<std::string>(&token)) {
            out += *literals;
            continue;
        }
        const auto& m = std::get<Deflate64Writer::Match>(token);
        for (std::uint32_t i = 0; i < m.length; ++i) {
            out += out[out.size() - m.distance];
        }
    }
    return out;
}

std::string deflate64_zip(const std::string& stream, const std::string& content) {
    return build_archive({.entries = {{.name = "A.ex5",
                                       .data = stream,
                                       .method = 9,
                                       .crc = crc_of(content),
                                       .size = content.size()}}})
        .bytes;
}

TEST(Deflate64, LongLengthCodeAndFarDistancesMatchSevenZip) {
    const std::string stored = sample_bytes(300, 22, false);
    const std::vector<Deflate64Writer::Token> tokens = {
        Deflate64Writer::Match{65538, 300},  // the longest length, right after a stored block
        std::string("tail"),
        Deflate64Writer::Match{3, 1},          // code 285 with zero extra bits
        Deflate64Writer::Match{1000, 65536},   // code 31 at its far end
        Deflate64Writer::Match{70, 32769},     // code 30 at its near end
        Deflate64Writer::Match{40000, 49153},  // code 31 at its near end
    };
    Deflate64Writer writer;
    writer.stored_block(stored, false);
    writer.fixed_block(tokens, true);
    const std::string stream = writer.finish();
    const std::string content = expand(stored, tokens);

    TempDir dir;
    write_file(dir / "hand.zip", deflate64_zip(stream, content));
    // 7-Zip's own decoder reads the hand-made stream the same way.
    ASSERT_NO_FATAL_FAILURE(run(dir.path(), "7zz x -oout hand.zip"));
    ASSERT_EQ(read_file(dir / "out" / "A.ex5"), content);

    auto archive = open_path(dir / "hand.zip");
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(read_entry(*archive, 0, 1000), content);
}

TEST(Deflate64, DistanceBeforeTheStartIsInvalid) {
    const std::vector<Deflate64Writer::Token> tokens = {std::string("abc"),
                                                        Deflate64Writer::Match{5, 4}};
    Deflate64Writer writer;
    writer.fixed_block(tokens, true);
    auto archive = open_bytes(deflate64_zip(writer.finish(), "abcabcab"));
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(read_entry(*archive, 0).error(), "invalid deflate64");
}

TEST(Deflate64, StoredBlockLengthMustMatchItsComplement) {
    Deflate64Writer writer;
    writer.stored_block("hello", true);
    std::string stream = writer.finish();
    stream[3] = '\x00';  // the complement no longer matches the length
    auto archive = open_bytes(deflate64_zip(stream, "hello"));
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(read_entry(*archive, 0).error(), "invalid deflate64");
}

TEST(Deflate64, StreamCutAnywhereIsInvalid) {
    const std::string stored = sample_bytes(40, 26, false);
    const std::vector<Deflate64Writer::Token> tokens = {
        std::string("head"), Deflate64Writer::Match{3000, 44}, std::string("tail"),
        Deflate64Writer::Match{300, 3000}};
    Deflate64Writer writer;
    writer.stored_block(stored, false);
    writer.fixed_block(tokens, true);
    const std::string stream = writer.finish();
    const std::string content = expand(stored, tokens);
    for (std::size_t cut = 0; cut < stream.size(); ++cut) {
        auto archive = open_bytes(deflate64_zip(stream.substr(0, cut), content));
        ASSERT_TRUE(archive) << archive.error();
        auto read = read_entry(*archive, 0);
        ASSERT_FALSE(read) << "cut at " << cut;
        EXPECT_EQ(read.error(), "invalid deflate64") << "cut at " << cut;
    }
    auto whole = open_bytes(deflate64_zip(stream, content));
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(read_entry(*whole, 0), content);
}

}  // namespace
}  // namespace vellomark::zip::test
