/*
 * Builds deterministic benchmark inputs and scratch folders. mixed_content draws every choice from
 * one mt19937 seeded by the caller, so a seed always gives the same bytes. It appends chunks of
 * word lines, 12-byte records or raw random bytes until the requested size is reached. TempFolder
 * owns a folder made by mkdtemp and deletes the whole tree on destruction, and write_file fills
 * files inside it, creating parent folders as needed.
 */
#include "sample_content.h"

#include <stdlib.h>

#include <array>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string_view>

namespace vellomark::bench {
namespace {

constexpr std::array<std::string_view, 12> kWords = {"order", "symbol", "volume", "price",
                                                     "stop",  "profit", "magic",  "tick",
                                                     "bar",   "buffer", "handle", "period"};

void text_like(std::mt19937& random, std::string& out, std::size_t n) {
    const std::size_t end = out.size() + n;
    // Whole lines may overshoot the n bytes asked for; the resize below cuts the last line so
    // exactly n are added.
    while (out.size() < end) {
        const auto words = 4 + random() % 9;
        for (std::uint32_t w = 0; w < words; ++w) {
            out += kWords[random() % kWords.size()];
            out += ' ';
        }
        out += "= " + std::to_string(random() % 100000) + ";\n";
    }
    out.resize(end);
}

void structured(std::mt19937& random, std::string& out, std::size_t n) {
    const std::size_t end = out.size() + n;
    std::uint32_t value = random() & 0xFFFFF;
    for (std::uint32_t counter = 1; out.size() < end; ++counter) {
        // Unsigned arithmetic wraps, so this moves value by -8 to +8 on each record.
        value += static_cast<std::uint32_t>(random() % 17) - 8U;
        for (const std::uint32_t field : {counter, value, static_cast<std::uint32_t>(0x5A5A)}) {
            for (int b = 0; b < 4; ++b) out += static_cast<char>((field >> (8 * b)) & 0xFF);
        }
    }
    out.resize(end);
}

void noise(std::mt19937& random, std::string& out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out += static_cast<char>(random() & 0xFF);
}

}  // namespace

std::string mixed_content(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string out;
    out.reserve(size + 256);
    while (out.size() < size) {
        // Chunks run from 8,192 to 65,535 bytes, cut to what is left, so the output ends exactly
        // at size.
        const std::size_t n = std::min<std::size_t>(size - out.size(), 8192 + random() % 57344);
        const auto kind = random() % 10;  // 5 text : 3 tables : 2 noise
        if (kind < 5) {
            text_like(random, out, n);
        } else if (kind < 8) {
            structured(random, out, n);
        } else {
            noise(random, out, n);
        }
    }
    return out;
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vm-bench-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so pattern then holds the created folder's name.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // The error_code overload keeps removal failures from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vellomark::bench
