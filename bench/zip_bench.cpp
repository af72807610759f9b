// Streaming one 8 MB entry out of an in-memory archive in the installer's 8 KiB pieces, per
// compression method: the reader's container code, the decoder and the CRC-32 together; and
// judging packages crafted with many end records.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>

#include "sample_content.h"
#include "zip/random_access_source.h"
#include "zip/zip_archive.h"
#include "zip_writer.h"

namespace {

using vellomark::bench::mixed_content;
using vellomark::bench::single_entry_zip;

constexpr std::size_t kContentSize = 8 << 20;

const std::string& content() {
    static const std::string bytes = mixed_content(kContentSize, 42);
    return bytes;
}

void stream_entry(benchmark::State& state, std::uint16_t method) {
    auto archive_bytes = single_entry_zip(method, content());
    if (!archive_bytes) {
        state.SkipWithError(archive_bytes.error().c_str());
        return;
    }
    state.counters["ratio"] = static_cast<double>(archive_bytes->size()) / kContentSize;
    std::array<std::byte, 8192> piece{};
    for (auto _ : state) {
        auto archive = vellomark::zip::ZipArchive::open(
            std::make_unique<vellomark::zip::MemorySource>(*archive_bytes));
        auto entry = archive->by_index(0);
        std::size_t total = 0;
        while (true) {
            auto n = entry->read(piece);
            if (!n) {
                state.SkipWithError(n.error().c_str());
                return;
            }
            if (*n == 0) break;
            total += *n;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kContentSize));
}

/// Judging a package of 60,000 headers and n end records that all prove unusable: the time
/// should grow with the file, not with the headers times the records.
void open_many_end_records(benchmark::State& state) {
    const std::string bytes =
        vellomark::bench::many_end_records_zip(60'000, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto archive =
            vellomark::zip::ZipArchive::open(std::make_unique<vellomark::zip::MemorySource>(bytes));
        if (archive) {
            state.SkipWithError("the crafted package opened");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

/// Bytes held elsewhere, so that each run does not copy them.
class ViewSource final : public vellomark::zip::RandomAccessSource {
  public:
    explicit ViewSource(std::string_view bytes) : bytes_(bytes) {}
    std::expected<std::uint64_t, std::string> size() override { return bytes_.size(); }
    std::expected<std::size_t, std::string> read_at(std::uint64_t offset,
                                                    std::span<std::byte> out) override {
        if (offset >= bytes_.size()) return 0;
        const auto piece = bytes_.substr(static_cast<std::size_t>(offset), out.size());
        std::memcpy(out.data(), piece.data(), piece.size());
        return piece.size();
    }

  private:
    std::string_view bytes_;
};

/// Judging a cached download of 256 MiB made of nothing but end-record signatures: the search
/// gives up after a bounded number of candidates, so this stays far below a second.
void open_signature_file(benchmark::State& state) {
    std::string bytes;
    bytes.reserve(std::size_t{256} << 20);
    while (bytes.size() < bytes.capacity()) bytes += "PK\x05\x06";
    for (auto _ : state) {
        auto archive = vellomark::zip::ZipArchive::open(std::make_unique<ViewSource>(bytes));
        if (archive) {
            state.SkipWithError("the signature file opened");
            return;
        }
    }
}

}  // namespace

BENCHMARK(open_signature_file)->Unit(benchmark::kMillisecond);
BENCHMARK(open_many_end_records)->Arg(1)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stream_entry, stored, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stream_entry, deflate, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stream_entry, deflate64, 9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stream_entry, bzip2, 12)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stream_entry, lzma, 14)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stream_entry, zstd, 93)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stream_entry, xz, 95)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
