// What a user waits for on a large farm in the real main window: the "Panele"
// label tick box, a layer change and a defect-list click, each until the map
// is repainted. Run under a virtual X server:
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/app/map_paths_bench
#include "main_window.h"
#include "window_bench_home.h"
#include "map2d_view.h"
#include "model3d_support.h"
#include "sample_package.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

QTemporaryDir* g_dir = nullptr;
// One open window per farm size, shared by the benchmarks.
std::map<int, std::unique_ptr<heliodex::MainWindow>> g_windows;

heliodex::MainWindow& window_with(int panels) {
    auto& w = g_windows[panels];
    if (!w) {
        const QString path = g_dir->filePath(QString("farm_%1.solpak").arg(panels));
        heliodex::tools::write_sample_package(path.toStdString(), heliodex::tools::large_farm(panels));
        w = std::make_unique<heliodex::MainWindow>();
        w->resize(1500, 900);
        w->show();
        QApplication::processEvents();
        w->load_report_path(path);
        QApplication::processEvents();
    }
    return *w;
}

// The event loop paints what the change marked (as after a real click).
void repaint_map(heliodex::MainWindow&) { QApplication::processEvents(); }

void BM_PanelLabelsToggle(benchmark::State& state) {
    heliodex::MainWindow& w = window_with(int(state.range(0)));
    for (auto _ : state) {
        w.labels_panels->setChecked(!w.labels_panels->isChecked());
        repaint_map(w);
    }
    w.labels_panels->setChecked(true);
    QApplication::processEvents();
}

void BM_LayerChange(benchmark::State& state) {
    heliodex::MainWindow& w = window_with(int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        w.layer_mode->setCurrentIndex(++i % w.layer_mode->count());
        repaint_map(w);
    }
    QApplication::processEvents();
}

void BM_DefectListClick(benchmark::State& state) {
    heliodex::MainWindow& w = window_with(int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        QListWidgetItem* item = w.list->item((i++ * 7919) % w.list->count());
        w.list->setCurrentItem(item);
        w.list_clicked(item);
        repaint_map(w);
    }
    QApplication::processEvents();
}

BENCHMARK(BM_PanelLabelsToggle)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_LayerChange)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DefectListClick)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    heliodex::prepare_3d_surface_format();
    QApplication app(argc, argv);
    heliodex::settle_vtk_available();
    heliodex::bench::WindowBenchHome env;
    g_dir = &env.packages;
    heliodex::bench::run_benchmarks(argc, argv);
    g_windows.clear();  // the windows go before the application object
    return 0;
}
