// The inspection summary of a generated 400,000-panel farm in the real main
// window: opening the "Podsumowanie" window (its figures and charts, laid
// out and painted), and the figures alone.
// Run under a virtual X server:
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/app/summary_bench
#include "app_style.h"
#include "main_window.h"
#include "model3d_support.h"
#include "sample_package.h"
#include "summary_controls.h"
#include "summary_window.h"
#include "window_bench_home.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QTemporaryDir* g_dir = nullptr;
std::unique_ptr<heliodex::MainWindow> g_window;

heliodex::MainWindow& window_of(int panels) {
    if (g_window) return *g_window;
    const QString path = g_dir->filePath(QStringLiteral("farm_%1.solpak").arg(panels));
    heliodex::tools::write_sample_package(path.toStdString(), heliodex::tools::large_farm(panels));
    g_window = std::make_unique<heliodex::MainWindow>();
    g_window->show();
    g_window->load_report_path(path);
    QApplication::processEvents();
    return *g_window;
}

void BM_OpenSummary(benchmark::State& state) {
    heliodex::MainWindow& w = window_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        w.summary_controls->show_summary();
        QApplication::processEvents();  // laid out and painted
        state.PauseTiming();
        w.summary_controls->summary_window->hide();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["defects"] = static_cast<double>(w.summary_controls->summary_window->summary().defects);
}
BENCHMARK(BM_OpenSummary)->Arg(400000)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SummaryFigures(benchmark::State& state) {
    heliodex::MainWindow& w = window_of(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(heliodex::current_summary(w));
}
BENCHMARK(BM_SummaryFigures)->Arg(400000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    heliodex::prepare_3d_surface_format();
    QApplication app(argc, argv);
    app.setStyleSheet(QString::fromUtf8(heliodex::APP_QSS));
    heliodex::settle_vtk_available();
    heliodex::bench::WindowBenchHome env;
    g_dir = &env.packages;
    heliodex::bench::run_benchmarks(argc, argv);
    g_window.reset();
    return 0;
}
