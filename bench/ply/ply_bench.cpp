// Reading a large textured mesh compared with the physical limit, a plain
// read of the whole file into memory. One run prints both timings with their
// ratio, and the peak memory of one read of each beside the file's size
// (counters peak_MiB and peak_x_file; Linux only, from the resident
// high-water mark).
//
// The mesh: 500,000 vertices (float x/y/z, uchar red/green/blue) and
// 1,000,000 faces of the 42-byte layout, two texture lines.
#include "heap_use.h"
#include "ply_reader.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kVertices = 500000;
constexpr std::uint32_t kFaces = 1000000;

template <class T>
void put(std::string& out, T v) {
    char raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(raw[i], raw[sizeof(T) - 1 - i]);
    out.append(raw, sizeof(T));
}

// Written in chunks, so the generator itself needs little memory.
std::filesystem::path make_mesh() {
    std::filesystem::path path = std::filesystem::temp_directory_path() / "heliodex_ply_bench_mesh.ply";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "ply\nformat binary_little_endian 1.0\ncomment generated mesh\n"
           "comment TextureFile tex_0.jpg\ncomment TextureFile tex_1.jpg\n"
           "element vertex " << kVertices << "\nproperty float x\nproperty float y\nproperty float z\n"
           "property uchar red\nproperty uchar green\nproperty uchar blue\n"
           "element face " << kFaces << "\nproperty list uchar int vertex_indices\n"
           "property list uchar float texcoord\nproperty int texnumber\nend_header\n";
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> coord(-100.f, 100.f), uv(0.f, 1.f);
    std::string chunk;
    const auto flush = [&] {
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        chunk.clear();
    };
    for (std::uint32_t i = 0; i < kVertices; ++i) {
        put(chunk, coord(rng));
        put(chunk, coord(rng));
        put(chunk, coord(rng));
        for (int c = 0; c < 3; ++c) put(chunk, static_cast<std::uint8_t>(rng()));
        if (chunk.size() > (1u << 20)) flush();
    }
    for (std::uint32_t i = 0; i < kFaces; ++i) {
        put(chunk, std::uint8_t(3));
        for (int c = 0; c < 3; ++c) put(chunk, static_cast<std::uint32_t>(rng() % kVertices));
        put(chunk, std::uint8_t(6));
        for (int c = 0; c < 6; ++c) put(chunk, uv(rng));
        put(chunk, static_cast<std::int32_t>(i & 1));
        if (chunk.size() > (1u << 20)) flush();
    }
    flush();
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path;
}

const std::filesystem::path& mesh_path() {
    static const std::filesystem::path path = make_mesh();
    return path;
}

std::vector<char> plain_read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes(std::filesystem::file_size(path));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.gcount() != static_cast<std::streamsize>(bytes.size())) throw std::runtime_error("short read");
    return bytes;
}

// A value in kB from /proc/self/status, or -1 where there is none.
long status_kb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0) {
            std::istringstream in(line.substr(key.size() + 1));
            long kb = -1;
            in >> kb;
            return kb;
        }
    return -1;
}

// How far the resident memory rises above its start while `step` runs, in
// MiB; negative where the system does not tell. Free heap memory is given
// back first, so the step's allocations show whether or not an earlier step
// left the heap large.
template <class F>
double peak_rise_mib(F&& step) {
    heliodex::bench::release_free_memory();
    // Resets the high-water mark to the current resident size (Linux 4.0 and later).
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long before = status_kb("VmRSS");
    step();
    const long peak = status_kb("VmHWM");
    if (before < 0 || peak < 0) return -1;
    return static_cast<double>(peak - before) / 1024.0;
}

// The peak memory of one pass of `step` as counters, beside the file's size.
template <class F>
void count_peak(benchmark::State& state, const std::filesystem::path& path, F&& step) {
    const double file_mib = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    const double peak = peak_rise_mib(step);
    state.counters["file_MiB"] = file_mib;
    if (peak < 0) return;
    state.counters["peak_MiB"] = peak;
    state.counters["peak_x_file"] = peak / file_mib;
}

void BM_PlainRead(benchmark::State& state) {
    const auto& path = mesh_path();
    count_peak(state, path, [&] {
        const std::vector<char> bytes = plain_read(path);
        benchmark::DoNotOptimize(bytes.data());
    });
    for (auto _ : state) {
        std::vector<char> bytes = plain_read(path);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadTexturedPly(benchmark::State& state) {
    const auto& path = mesh_path();
    count_peak(state, path, [&] {
        const heliodex::PlyModel model = heliodex::_read_textured_ply(path);
        benchmark::DoNotOptimize(model.vertices.data());
    });
    for (auto _ : state) {
        heliodex::PlyModel model = heliodex::_read_textured_ply(path);
        if (!model.faces || model.faces->size() != kFaces) state.SkipWithError("the mesh was not read");
        benchmark::DoNotOptimize(model.vertices.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadTexturedPly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same mesh as OpenMVS writes it: 38-byte faces without a texture
// number, read through the header's description of the face element.
std::filesystem::path make_openmvs_mesh() {
    std::filesystem::path path = std::filesystem::temp_directory_path() / "heliodex_ply_bench_openmvs.ply";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "ply\nformat binary_little_endian 1.0\ncomment TextureFile tex_0.jpg\n"
           "element vertex " << kVertices << "\nproperty float x\nproperty float y\nproperty float z\n"
           "element face " << kFaces << "\nproperty list uchar uint vertex_indices\n"
           "property list uchar float texcoord\nend_header\n";
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> coord(-100.f, 100.f), uv(0.f, 1.f);
    std::string chunk;
    const auto flush = [&] {
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        chunk.clear();
    };
    for (std::uint32_t i = 0; i < kVertices * 3; ++i) {
        put(chunk, coord(rng));
        if (chunk.size() > (1u << 20)) flush();
    }
    for (std::uint32_t i = 0; i < kFaces; ++i) {
        put(chunk, std::uint8_t(3));
        for (int c = 0; c < 3; ++c) put(chunk, static_cast<std::uint32_t>(rng() % kVertices));
        put(chunk, std::uint8_t(6));
        for (int c = 0; c < 6; ++c) put(chunk, uv(rng));
        if (chunk.size() > (1u << 20)) flush();
    }
    flush();
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path;
}

void BM_ReadOpenMvsPly(benchmark::State& state) {
    static const std::filesystem::path path = make_openmvs_mesh();
    for (auto _ : state) {
        heliodex::PlyModel model = heliodex::_read_textured_ply(path);
        if (!model.faces || model.faces->size() != kFaces) state.SkipWithError("the mesh was not read");
        benchmark::DoNotOptimize(model.vertices.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadOpenMvsPly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints the runs as usual and keeps each benchmark's mean times and peak
// memory for the summary beside the reference (the mean of the repetitions,
// whether or not only the aggregates are shown).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Figures {
        double real = 0;  // seconds
        double cpu = 0;
        double peak_mib = -1;
        double file_mib = 0;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            if (!mean && (run.run_type != Run::RT_Iteration || run.iterations == 0)) continue;
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            Seen& seen = seen_[run.run_name.function_name];
            Figures f;
            f.real = run.GetAdjustedRealTime() / unit;
            f.cpu = run.GetAdjustedCPUTime() / unit;
            if (const auto it = run.counters.find("peak_MiB"); it != run.counters.end()) f.peak_mib = it->second.value;
            if (const auto it = run.counters.find("file_MiB"); it != run.counters.end()) f.file_mib = it->second.value;
            if (mean) {
                seen.mean = f;
            } else {
                seen.sum.real += f.real;
                seen.sum.cpu += f.cpu;
                seen.sum.peak_mib = std::max(seen.sum.peak_mib, f.peak_mib);
                seen.sum.file_mib = f.file_mib;
                ++seen.runs;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::optional<Figures> figures(const std::string& name) const {
        const auto it = seen_.find(name);
        if (it == seen_.end()) return std::nullopt;
        if (it->second.mean) return it->second.mean;
        if (it->second.runs == 0) return std::nullopt;
        Figures f = it->second.sum;
        f.real /= it->second.runs;
        f.cpu /= it->second.runs;
        return f;
    }

private:
    struct Seen {
        std::optional<Figures> mean;
        Figures sum;
        int runs = 0;
    };
    std::map<std::string, Seen> seen_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::cout << "mesh file: " << mesh_path() << " (" << std::filesystem::file_size(mesh_path()) << " bytes)\n";
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto plain = reporter.figures("BM_PlainRead");
    const auto model = reporter.figures("BM_ReadTexturedPly");
    if (plain && model) {
        const auto& p = *plain;
        const auto& m = *model;
        std::cout << "CPU time: _read_textured_ply " << m.cpu * 1e3 << " ms, plain read " << p.cpu * 1e3
                  << " ms, ratio " << m.cpu / p.cpu << " (wall clock " << m.real / p.real << ")\n";
        if (m.peak_mib >= 0 && p.peak_mib >= 0)
            std::cout << "peak memory: _read_textured_ply " << m.peak_mib << " MiB = " << m.peak_mib / m.file_mib
                      << " x file (" << m.file_mib << " MiB), plain read " << p.peak_mib << " MiB = "
                      << p.peak_mib / p.file_mib << " x file\n";
        else
            std::cout << "peak memory: no /proc/self/status here (measure with /usr/bin/time -v)\n";
    }
    benchmark::Shutdown();
    std::filesystem::remove(mesh_path());
    return 0;
}
