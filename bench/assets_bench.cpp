// find_asset for every embedded file: each call Brotli-decodes the file anew, by design.
#include <benchmark/benchmark.h>

#include <string>

#include "assets/embedded_assets.h"

namespace {

// Takes the path by value so each registered benchmark keeps its own copy; size holds the last
// decoded length, which feeds both the bytes-per-second rate and the bytes counter.
void find_asset(benchmark::State& state, std::string path) {
    const auto& table = vellomark::assets::embedded_assets();
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = table.find_asset(path);
        // A listed path that find_asset cannot find stops this benchmark with an error instead of
        // timing a failed lookup.
        if (!bytes) {
            state.SkipWithError("no such asset");
            return;
        }
        size = bytes->size();
        benchmark::DoNotOptimize(bytes->data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
    state.counters["bytes"] = static_cast<double>(size);
}

void find_missing(benchmark::State& state) {
    const auto& table = vellomark::assets::embedded_assets();
    for (auto _ : state) {
        // Times only the miss path, where nothing is decoded.
        benchmark::DoNotOptimize(table.find_asset("/no/such/file.js"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Registers one benchmark per listed asset, named find_asset followed by the asset's path.
    for (const auto& entry : vellomark::assets::embedded_assets().list_assets()) {
        const std::string path(entry.path);
        benchmark::RegisterBenchmark(("find_asset" + path).c_str(), find_asset, path)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("find_asset/missing", find_missing);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
