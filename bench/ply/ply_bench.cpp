// Reading a large textured mesh compared with the physical limit, a plain
// read of the whole file into memory.
//
//   ply_bench [benchmark options]   timings and their ratio
//   ply_bench --peak-memory         peak memory of one model read (Linux)
//   ply_bench --peak-memory-plain   the same for the plain read
//
// The mesh: 500,000 vertices (float x/y/z, uchar red/green/blue) and
// 1,000,000 faces of the 42-byte layout, two texture lines.
#include "ply_reader.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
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
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "heliodex_ply_bench_mesh.ply";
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

void BM_PlainRead(benchmark::State& state) {
    const auto& path = mesh_path();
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
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "heliodex_ply_bench_openmvs.ply";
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

// Prints the runs as usual and keeps their mean times for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                const double n = static_cast<double>(run.iterations);
                seconds[run.run_name.function_name] = {run.real_accumulated_time / n, run.cpu_accumulated_time / n};
            }
        ConsoleReporter::ReportRuns(runs);
    }
    struct Times {
        double real;
        double cpu;
    };
    std::map<std::string, Times> seconds;
};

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

int peak_memory(bool plain) {
    const auto& path = mesh_path();
    const double file_mb = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    // Resets VmHWM to the current resident size (Linux 4.0 and later).
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long before = status_kb("VmRSS");
    const long base_hwm = status_kb("VmHWM");
    if (plain) {
        const std::vector<char> bytes = plain_read(path);
        benchmark::DoNotOptimize(bytes.data());
    } else {
        const heliodex::PlyModel model = heliodex::_read_textured_ply(path);
        benchmark::DoNotOptimize(model.vertices.data());
    }
    const long peak = status_kb("VmHWM");
    std::filesystem::remove(path);
    if (before < 0 || peak < 0) {
        std::cout << "no /proc/self/status here: measure with /usr/bin/time -v instead\n";
        return 1;
    }
    const double delta_mb = static_cast<double>(peak - before) / 1024.0;
    std::cout << (plain ? "plain read" : "_read_textured_ply") << ": file " << file_mb << " MiB, resident before "
              << before / 1024.0 << " MiB (high-water mark after reset " << base_hwm / 1024.0 << " MiB), peak "
              << peak / 1024.0 << " MiB, peak above the start " << delta_mb << " MiB = " << delta_mb / file_mb
              << " x file size\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--peak-memory") == 0) return peak_memory(false);
        if (std::strcmp(argv[i], "--peak-memory-plain") == 0) return peak_memory(true);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::cout << "mesh file: " << mesh_path() << " (" << std::filesystem::file_size(mesh_path()) << " bytes)\n";
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto plain = reporter.seconds.find("BM_PlainRead");
    const auto model = reporter.seconds.find("BM_ReadTexturedPly");
    if (plain != reporter.seconds.end() && model != reporter.seconds.end())
        std::cout << "ratio _read_textured_ply / plain read: " << model->second.real / plain->second.real
                  << " (wall clock), " << model->second.cpu / plain->second.cpu << " (CPU time)\n";
    benchmark::Shutdown();
    std::filesystem::remove(mesh_path());
    return 0;
}
