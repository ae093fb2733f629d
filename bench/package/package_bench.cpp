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

// Reference: RapidJSON converting the numbers itself, in its full-precision
// path (the program's earlier parse, faulty on long numbers), without the
// repeated-name pass.
void BM_ParseProjectRapidJsonReference(benchmark::State& state) {
    const std::string& text = project_text(static_cast<int>(state.range(0)));
    constexpr unsigned kFlags = rapidjson::kParseNanAndInfFlag | rapidjson::kParseValidateEncodingFlag |
                                rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag;
    for (auto _ : state) {
        auto doc = std::make_shared<heliodex::JsonDocument>();
        doc->Parse<kFlags>(text.data(), text.size());
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseProjectRapidJsonReference)->Arg(2500)->Arg(100000)->Unit(benchmark::kMillisecond);

// An object whose names repeat, interleaved with distinct ones: linear work
// keeps the time proportional to the member count.
void BM_ParseRepeatedNames(benchmark::State& state) {
    std::string text = "{";
    for (int i = 0; i < state.range(0); ++i) text += "\"u" + std::to_string(i) + "\": 1, \"same\": 2, ";
    text += "\"end\": 0}";
    for (auto _ : state) benchmark::DoNotOptimize(heliodex::parse_json(text, "project.json"));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseRepeatedNames)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond)->Complexity();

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
