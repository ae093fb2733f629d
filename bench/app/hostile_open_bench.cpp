// The speed of the hostile packages that take the longest before the viewer
// has them in hand, each opened in the real main window beside its reference
// in the same run: reading and parsing the same document from a package, or
// decoding the same image at its full size. The tests of these packages only
// catch a hang; the figures live here. Run under a virtual X server:
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/app/hostile_open_bench
#include "archive.h"
#include "json.h"
#include "main_window.h"
#include "model3d_support.h"
#include "package_reader.h"
#include "paths.h"
#include "raw_zip.h"
#include "window_bench_home.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>

#include <benchmark/benchmark.h>

#include <functional>
#include <map>

namespace {

using namespace heliodex;

QTemporaryDir* g_dir = nullptr;

const char* const kManifest = R"({"site_name": "Wroga", "data": {"project": "data/project.json"}})";

std::string outline_project(int points) {
    std::string pts;
    pts.reserve(std::size_t(points) * 8);
    for (int i = 0; i < points; ++i) pts += (i ? ",[" : "[") + std::to_string(i % 1000) + ",1]";
    return R"({"panels": [{"panel_id": "H1", "defect": "Hot-spot", "polygon_2d": [)" + pts + "]}]}";
}

// The package of each case, written once.
QString package_of(const std::string& name, const std::function<std::string()>& bytes) {
    static std::map<std::string, QString> made;
    auto it = made.find(name);
    if (it != made.end()) return it->second;
    const QString path = g_dir->filePath(QString::fromStdString(name) + ".solpak");
    tools::write_bytes(path.toStdString(), bytes());
    return made[name] = path;
}

QString site_name_package() {
    return package_of("site_name", [] {
        return tools::raw_zip({tools::stored_entry("manifest.json", R"({"site_name": ")" + std::string(200u << 20, 's') + R"("})"),
                               tools::deflated_entry("data/project.json", R"({"panels": []})")});
    });
}
QString outline_package() {
    return package_of("outline", [] {
        return tools::raw_zip({tools::stored_entry("manifest.json", kManifest),
                               tools::deflated_entry("data/project.json", outline_project(5000000))});
    });
}
QString rgb_map_package() {
    return package_of("rgb_map", [] {
        return tools::raw_zip({tools::stored_entry("manifest.json", kManifest),
                               tools::deflated_entry("data/project.json", R"({"panels": []})"),
                               tools::stored_entry("maps/ir.png", tools::black_png(20000, 20000, true))});
    });
}

void open_in_window(benchmark::State& state, const QString& path) {
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<MainWindow>();
        window->show();
        QApplication::processEvents();
        state.ResumeTiming();
        window->load_report_path(path);
        QApplication::processEvents();
        state.PauseTiming();
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

// 200 MB site name: the open, and reading the manifest from the package.
void BM_Hostile_SiteName200MB(benchmark::State& state) {
    state.SetLabel("ref=BM_Ref_SiteName200MB");
    open_in_window(state, site_name_package());
}
void BM_Ref_SiteName200MB(benchmark::State& state) {
    const ZipArchive zip(utf8_path(site_name_package().toStdString()));
    for (auto _ : state) benchmark::DoNotOptimize(parse_json(zip.read_entry("manifest.json"), "manifest.json"));
}

// One panel outline of 5 million points: the open, and parsing the project.
void BM_Hostile_Outline5M(benchmark::State& state) {
    state.SetLabel("ref=BM_Ref_Outline5M");
    open_in_window(state, outline_package());
}
void BM_Ref_Outline5M(benchmark::State& state) {
    const ZipArchive zip(utf8_path(outline_package().toStdString()));
    for (auto _ : state) benchmark::DoNotOptimize(parse_json(zip.read_entry("data/project.json"), "project.json"));
}

// A 20,000² RGB map image: the open, and decoding the image at its full
// size, which the map never does.
void BM_Hostile_RgbMap20000(benchmark::State& state) {
    state.SetLabel("ref=BM_Ref_RgbMap20000");
    open_in_window(state, rgb_map_package());
}
void BM_Ref_RgbMap20000(benchmark::State& state) {
    const ZipArchive zip(utf8_path(rgb_map_package().toStdString()));
    const std::string png = zip.read_entry("maps/ir.png");
    const QByteArray bytes = QByteArray::fromRawData(png.data(), static_cast<qsizetype>(png.size()));
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer, "PNG");
        reader.setAllocationLimit(0);  // 1.2 GB, which the viewer never decodes
        benchmark::DoNotOptimize(reader.read());
    }
}

BENCHMARK(BM_Ref_SiteName200MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Hostile_SiteName200MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ref_Outline5M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Hostile_Outline5M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ref_RgbMap20000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Hostile_RgbMap20000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    prepare_3d_surface_format();
    QApplication app(argc, argv);
    settle_vtk_available();
    bench::WindowBenchHome env;
    g_dir = &env.packages;
    bench::run_benchmarks(argc, argv);
    return 0;
}
