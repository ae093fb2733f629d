// The cost of opening a large package in the real main window against its
// references in the same run: CPU time against extracting the package and
// parsing its project document, and the memory the open report holds against
// the parsed document alone. Run under a virtual X server:
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/app/open_cost_bench
#include "archive.h"
#include "json.h"
#include "main_window.h"
#include "window_bench_home.h"
#include "model3d_support.h"
#include "package_reader.h"
#include "paths.h"
#include "sample_package.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <map>

namespace {

QTemporaryDir* g_dir = nullptr;

QString package_of(int panels) {
    static std::map<int, QString> made;
    auto it = made.find(panels);
    if (it != made.end()) return it->second;
    const QString path = g_dir->filePath(QString("farm_%1.solpak").arg(panels));
    heliodex::tools::write_sample_package(path.toStdString(), heliodex::tools::large_farm(panels));
    return made[panels] = path;
}

// Bytes of the heap in use (0 where the C library cannot tell).
double heap_in_use() {
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd);
#else
    return 0;
#endif
}

// Reference: the package extracted into a fresh folder and its project
// document parsed.
void BM_RefUnzipAndParse(benchmark::State& state) {
    const QString path = package_of(int(state.range(0)));
    double doc_bytes = 0;
    for (auto _ : state) {
        QTemporaryDir work;
        const auto base = heliodex::utf8_path(work.path().toStdString());
        heliodex::ZipArchive(heliodex::utf8_path(path.toStdString())).extract_all(base);
        const double before = heap_in_use();
        heliodex::JsonDocPtr doc = heliodex::read_json_file(base / "data" / "project.json", "project.json");
        doc_bytes = heap_in_use() - before;
        benchmark::DoNotOptimize(doc);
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

// Reference for the start-up: a minimal window with one label, built, shown
// and painted.
void BM_RefMinimalWindow(benchmark::State& state) {
    for (auto _ : state) {
        QMainWindow window;
        window.setCentralWidget(new QLabel(QStringLiteral("Heliodex")));
        window.resize(1500, 900);
        window.show();
        QTest::qWaitForWindowExposed(&window);
        QApplication::processEvents();
    }
}

// The main window built (settings, views, lists, menus), shown and painted.
void BM_MainWindowStartup(benchmark::State& state) {
    for (auto _ : state) {
        heliodex::MainWindow window;
        window.resize(1500, 900);
        window.show();
        QTest::qWaitForWindowExposed(&window);
        QApplication::processEvents();
    }
}

BENCHMARK(BM_RefMinimalWindow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MainWindowStartup)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RefUnzipAndParse)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenWhole)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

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
