// Reading the project document of a large farm: parsing, and normalising
// its temperatures.
#include "json.h"
#include "panel_rules.h"
#include "sample_package.h"

#include <benchmark/benchmark.h>

namespace {

const std::string& project_text(int panels) {
    static std::map<int, std::string> cache;
    auto it = cache.find(panels);
    if (it != cache.end()) return it->second;
    const heliodex::tools::SampleOptions o = heliodex::tools::large_farm(panels);
    return cache[panels] = heliodex::tools::sample_project_json(o);
}

void BM_ParseProject(benchmark::State& state) {
    const std::string& text = project_text(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(heliodex::parse_json(text, "project.json"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseProject)->Arg(2500)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_NormalizeProject(benchmark::State& state) {
    const std::string& text = project_text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = heliodex::parse_json(text, "project.json");
        state.ResumeTiming();
        heliodex::normalize_project_temperature_fields(*doc);
    }
}
BENCHMARK(BM_NormalizeProject)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
