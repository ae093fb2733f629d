// Opening a whole package in the real main window: extraction, documents,
// map, 3D overlays, card and defect list. Run under a virtual X server:
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/app/open_bench
#include "main_window.h"
#include "window_bench_home.h"
#include "model3d_support.h"
#include "sample_package.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

namespace {

QTemporaryDir* g_dir = nullptr;

// A farm of `panels` modules (tables of 2 rows × 50), without images or a model.
QString package_of(int panels) {
    static std::map<int, QString> made;
    auto it = made.find(panels);
    if (it != made.end()) return it->second;
    const heliodex::tools::SampleOptions o = heliodex::tools::large_farm(panels);
    const QString path = g_dir->filePath(QString("farm_%1.solpak").arg(panels));
    heliodex::tools::write_sample_package(path.toStdString(), o);
    return made[panels] = path;
}

void BM_OpenPackage(benchmark::State& state) {
    const QString path = package_of(static_cast<int>(state.range(0)));
    heliodex::MainWindow window;
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        window.load_report_path(path);
        QApplication::processEvents();  // the first paint of the new report
    }
    state.counters["panels"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_OpenPackage)->Arg(2500)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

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
