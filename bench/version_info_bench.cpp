// The package-information reader over a 1 MB answer, fed as a body arrives (16 KiB reads).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "package/version_info.h"

namespace {

constexpr std::size_t kAnswerSize = 1 << 20;

class MemoryBody final : public vellomark::ByteSource {
  public:
    explicit MemoryBody(const std::string& bytes) : bytes_(bytes) {}
    std::expected<std::size_t, vellomark::StreamError> read(std::span<std::byte> out) override {
        const std::size_t n = std::min({out.size(), bytes_.size() - at_, std::size_t{16384}});
        std::memcpy(out.data(), bytes_.data() + at_, n);
        at_ += n;
        return n;
    }

  private:
    const std::string& bytes_;
    std::size_t at_ = 0;
};

const char* const kRecord =
    R"("fileName":"Vellomark-EA.zip","fileSize":123456789,"version":"1.4.0",)"
    R"("downloadUrl":"https://portal.vellomark.com/files/Vellomark-EA.zip")";

/// The record behind 1 MB of other keys that the reader must pass over: objects, arrays,
/// strings with escapes, numbers of every form.
std::string answer_with_other_keys() {
    std::string json = "{";
    for (int i = 0; json.size() < kAnswerSize; ++i) {
        json += R"("release)" + std::to_string(i) + R"(":{"notes":"Fixed \"stops\" \u00e9 \n",)" +
                R"("sizes":[1,2.5,-3e10,true,false,null],"nested":{"a":[{"b":"c"}]}},)";
    }
    return json + kRecord + "}";
}

/// The record with one 1 MB string value, escapes throughout, as the reader must keep it.
std::string answer_with_long_value() {
    std::string value;
    while (value.size() < kAnswerSize) value += R"(segment\/path\u00e9\t)";
    return std::string(R"({"fileName":")") + value + R"(","fileSize":1,"version":"1.4.0",)" +
           R"("downloadUrl":"https://portal.vellomark.com/x.zip"})";
}

void read_answer(benchmark::State& state, const std::string& answer) {
    for (auto _ : state) {
        MemoryBody body(answer);
        auto info = vellomark::package::deserialize_version_info(body);
        if (!info) {
            state.SkipWithError(info.error().text.c_str());
            return;
        }
        benchmark::DoNotOptimize(info->version);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(answer.size()));
}

void other_keys(benchmark::State& state) {
    static const std::string answer = answer_with_other_keys();
    read_answer(state, answer);
}

void long_value(benchmark::State& state) {
    static const std::string answer = answer_with_long_value();
    read_answer(state, answer);
}

}  // namespace

BENCHMARK(other_keys)
    ->Name("deserialize_version_info/1MB_other_keys")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(long_value)
    ->Name("deserialize_version_info/1MB_string_value")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
