// scan_mt5 over 1,000 terminal folders with 20 Experts files each (one origin.txt per folder).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "mt5/scan_mt5.h"
#include "sample_content.h"

namespace {

using vellomark::bench::TempFolder;
using vellomark::bench::write_file;

// Writes text as UTF-16LE after a byte-order mark by putting a zero byte after each char, which is
// only right for ASCII text such as the paths below.
std::string utf16le_with_mark(std::string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

/// The tree, made once for the whole run.
struct Tree {
    TempFolder folder;
    Tree() {
        const auto terminals = folder.path() / "MetaQuotes" / "Terminal";
        for (unsigned t = 0; t < 1000; ++t) {
            char id[33];
            // The second group is t itself, so all 1,000 folder names differ; the other groups
            // only vary the digits.
            std::snprintf(id, sizeof id, "%08X%08X%08X%08X", t * 2654435761U, t, ~t, t * 7U);
            const auto folder_path = terminals / id;
            write_file(
                folder_path / "origin.txt",
                utf16le_with_mark("C:\\Program Files\\MetaTrader 5 Broker " + std::to_string(t)));
            // Of the 20 files, two are EA builds and one is the DLL; the other 17 only fill the
            // folder.
            for (int f = 0; f < 20; ++f) {
                const std::string name = f < 2 ? "Vellomark-MT5-EA_v1." + std::to_string(f) + ".ex5"
                                         : f == 2 ? "Vellomark-MT5-DLL.dll"
                                                  : "Other Expert " + std::to_string(f) + ".ex5";
                write_file(folder_path / "MQL5" / "Experts" / name, "x");
            }
        }
    }
};

const TempFolder& roaming() {
    // Built on the first call, which scan makes before its timed loop, so writing the 20,000 files
    // is not timed; the folder is removed when the static is destroyed at exit.
    static const Tree tree;
    return tree.folder;
}

void scan(benchmark::State& state) {
    const vellomark::CommandEnv env{.roaming_folder = roaming().path().string(),
                                    .temp_folder = std::nullopt,
                                    .portal_url = {},
                                    .trusted_roots_pem = {}};
    for (auto _ : state) {
        auto found = vellomark::mt5::scan_mt5(env);
        // An error, or any count other than 1,000, skips the run rather than report a time for a
        // wrong scan.
        if (!found || found->size() != 1000) {
            state.SkipWithError("scan did not find the 1,000 terminals");
            return;
        }
        benchmark::DoNotOptimize(found->data());
    }
}

}  // namespace

BENCHMARK(scan)->Name("scan_mt5/1000_terminals_x_20_files")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
