// The cost of opening a large package in the real main window against its
// references in the same run: CPU time against extracting the package and
// parsing its project document, and the memory the open report holds against
// the parsed document alone. Run under a virtual X server:
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/app/open_cost_bench
#include "archive.h"
#include "json.h"
#include "main_window.h"
#include "heap_use.h"
#include "window_bench_home.h"
#include "model3d_support.h"
#include "package_reader.h"
#include "paths.h"
#include "sample_package.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <vector>

namespace {

using heliodex::bench::heap_in_use;
using heliodex::bench::release_free_memory;

QTemporaryDir* g_dir = nullptr;

QString package_of(int panels) {
    static std::map<int, QString> made;
    auto it = made.find(panels);
    if (it != made.end()) return it->second;
    const QString path = g_dir->filePath(QString("farm_%1.solpak").arg(panels));
    heliodex::tools::write_sample_package(path.toStdString(), heliodex::tools::large_farm(panels));
    return made[panels] = path;
}

// The reference: the package extracted into a fresh folder and its project
// document parsed. Returns the heap the parsed document takes.
double unzip_and_parse(const QString& path) {
    QTemporaryDir work;
    const auto base = heliodex::utf8_path(work.path().toStdString());
    heliodex::ZipArchive(heliodex::utf8_path(path.toStdString())).extract_all(base);
    const double before = heap_in_use();
    heliodex::JsonDocPtr doc = heliodex::read_json_file(base / "data" / "project.json", "project.json");
    const double doc_bytes = heap_in_use() - before;
    benchmark::DoNotOptimize(doc);
    return doc_bytes;
}

void BM_RefUnzipAndParse(benchmark::State& state) {
    const QString path = package_of(int(state.range(0)));
    double doc_bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        release_free_memory();
        state.ResumeTiming();
        doc_bytes = unzip_and_parse(path);
    }
    state.counters["doc_MB"] = doc_bytes / 1048576.0;
}

// The whole open to the first paint; `held_MB` is what the open report keeps
// on the heap once it is shown (its documents included).
void BM_OpenWhole(benchmark::State& state) {
    const QString path = package_of(int(state.range(0)));
    double held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<heliodex::MainWindow>();
        window->show();
        QApplication::processEvents();
        release_free_memory();
        const double before = heap_in_use();
        state.ResumeTiming();
        window->load_report_path(path);
        QApplication::processEvents();  // the first paint of the new report
        state.PauseTiming();
        held = heap_in_use() - before;
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["held_MB"] = held / 1048576.0;
}

// The median of `values` (which it reorders).
double median(std::vector<double>& values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The two side by side: each iteration extracts and parses the package (the
// reference) and opens it in a new main window to the first paint, and takes
// the process's CPU time of each. The figures are the medians over the
// pairs, `ratio` the median of the pairs' ratios: a pair shares the machine's
// speed of the moment, so the ratio holds where the absolute times drift.
void BM_OpenOverReference(benchmark::State& state) {
    const QString path = package_of(int(state.range(0)));
    std::vector<double> refs, opens, ratios, ref_walls, open_walls;
    QElapsedTimer wall;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<heliodex::MainWindow>();
        window->show();
        QApplication::processEvents();
        auto reference = [&path] { unzip_and_parse(path); };
        auto open = [&window, &path] {
            window->load_report_path(path);
            QApplication::processEvents();
        };
        // Taking turns at going first: whichever runs right after a large
        // document was freed runs in another state of the heap.
        const bool reference_first = refs.size() % 2 == 0;
        release_free_memory();
        wall.start();
        const std::clock_t c0 = std::clock();
        if (reference_first) reference(); else open();
        const std::clock_t c1 = std::clock();
        const double first_wall = wall.nsecsElapsed() / 1e6;
        release_free_memory();
        wall.start();
        const std::clock_t c1b = std::clock();
        if (reference_first) open(); else reference();
        const std::clock_t c2 = std::clock();
        const double second_wall = wall.nsecsElapsed() / 1e6;
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
        const double first_ms = 1000.0 * double(c1 - c0) / CLOCKS_PER_SEC;
        const double second_ms = 1000.0 * double(c2 - c1b) / CLOCKS_PER_SEC;
        const double ref_ms = reference_first ? first_ms : second_ms;
        const double open_ms = reference_first ? second_ms : first_ms;
        refs.push_back(ref_ms);
        opens.push_back(open_ms);
        ref_walls.push_back(reference_first ? first_wall : second_wall);
        open_walls.push_back(reference_first ? second_wall : first_wall);
        if (ref_ms > 0) ratios.push_back(open_ms / ref_ms);
    }
    state.counters["ref_cpu_ms"] = median(refs);
    state.counters["cpu_ms"] = median(opens);
    state.counters["ref_wall_ms"] = median(ref_walls);
    state.counters["wall_ms"] = median(open_walls);
    state.counters["ratio"] = median(ratios);
    state.SetLabel("refname=unzip+parse");
}

// Reference for the start-up: a minimal window with one label, built, shown
// and painted.
void BM_RefMinimalWindow(benchmark::State& state) {
    for (auto _ : state) {
        QMainWindow window;
        window.setCentralWidget(new QLabel(QStringLiteral("Heliodex")));
        window.resize(1500, 900);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) state.SkipWithError("the window was never shown");
        QApplication::processEvents();
    }
}

// The main window built (settings, views, lists, menus), shown and painted.
void BM_MainWindowStartup(benchmark::State& state) {
    for (auto _ : state) {
        heliodex::MainWindow window;
        window.resize(1500, 900);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) state.SkipWithError("the window was never shown");
        QApplication::processEvents();
    }
}

BENCHMARK(BM_RefMinimalWindow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MainWindowStartup)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RefUnzipAndParse)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenWhole)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenOverReference)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

int main(int argc, char** argv) {
    heliodex::prepare_3d_surface_format();
    QApplication app(argc, argv);
    heliodex::settle_vtk_available();
    heliodex::bench::WindowBenchHome env;
    g_dir = &env.packages;
    heliodex::bench::run_benchmarks(argc, argv);
    return 0;
}
