// What a user waits for on a large farm in the real main window: the "Panele"
// and "Stoły" label tick boxes, a layer change and a defect-list click, each until the map
// is repainted. The second argument 1: in a window whose 3D page has been
// shown once (the window is composed through OpenGL from then on). Run under
// a virtual X server:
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
#include <QFileInfo>
#include <QListWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

QTemporaryDir* g_dir = nullptr;
// One open window per farm size and 3D visit, shared by the benchmarks.
std::map<std::pair<int, bool>, std::unique_ptr<heliodex::MainWindow>> g_windows;

heliodex::MainWindow& window_with(const benchmark::State& state) {
    const int panels = int(state.range(0));
    const bool visited_3d = state.range(1) != 0;
    auto& w = g_windows[{panels, visited_3d}];
    if (!w) {
        const QString path = g_dir->filePath(QString("farm_%1.solpak").arg(panels));
        if (!QFileInfo::exists(path)) {
            heliodex::tools::write_sample_package(path.toStdString(), heliodex::tools::large_farm(panels));
        }
        w = std::make_unique<heliodex::MainWindow>();
        w->resize(1500, 900);
        w->show();
        QApplication::processEvents();
        w->load_report_path(path);
        QApplication::processEvents();
        if (visited_3d) {
            w->view_mode->setCurrentText(QStringLiteral("Model 3D"));
            QApplication::processEvents();
            w->view_mode->setCurrentText(QStringLiteral("Mapa 2D"));
            QApplication::processEvents();
        }
    }
    return *w;
}

// The event loop paints what the change marked (as after a real click).
void repaint_map(heliodex::MainWindow&) { QApplication::processEvents(); }

// Counts the paints of the map and of the widgets of the window while it
// lives (counters map_paints and widget_paints per iteration): a change that
// paints the map more than once, or widgets around it, shows here.
class PaintCount : public QObject {
public:
    PaintCount(benchmark::State& state, heliodex::MainWindow& w) : state_(state), w_(w) { qApp->installEventFilter(this); }
    ~PaintCount() override {
        qApp->removeEventFilter(this);
        const double n = std::max<double>(1, double(state_.iterations()));
        state_.counters["map_paints"] = map_ / n;
        state_.counters["widget_paints"] = widgets_ / n;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            if (watched == w_.map2d->viewport()) ++map_;
            else if (static_cast<QWidget*>(watched)->window() == &w_) ++widgets_;
        }
        return false;
    }

private:
    benchmark::State& state_;
    heliodex::MainWindow& w_;
    int map_ = 0, widgets_ = 0;
};

// A label tick box clicked, until the map has repainted.
void toggle(benchmark::State& state, QCheckBox* heliodex::MainWindow::*box) {
    heliodex::MainWindow& w = window_with(state);
    QCheckBox* tick = w.*box;
    PaintCount count(state, w);
    for (auto _ : state) {
        tick->setChecked(!tick->isChecked());
        repaint_map(w);
    }
    tick->setChecked(true);
    QApplication::processEvents();
}

void BM_PanelLabelsToggle(benchmark::State& state) { toggle(state, &heliodex::MainWindow::labels_panels); }

void BM_TableLabelsToggle(benchmark::State& state) { toggle(state, &heliodex::MainWindow::labels_tables); }

void BM_LayerChange(benchmark::State& state) {
    heliodex::MainWindow& w = window_with(state);
    int i = 0;
    PaintCount count(state, w);
    for (auto _ : state) {
        w.layer_mode->setCurrentIndex(++i % w.layer_mode->count());
        repaint_map(w);
    }
    QApplication::processEvents();
}

void BM_DefectListClick(benchmark::State& state) {
    heliodex::MainWindow& w = window_with(state);
    int i = 0;
    PaintCount count(state, w);
    for (auto _ : state) {
        QListWidgetItem* item = w.list->item((i++ * 7919) % w.list->count());
        w.list->setCurrentItem(item);
        w.list_clicked(item);
        repaint_map(w);
    }
    QApplication::processEvents();
}

#define FARMS Args({20000, 0})->Args({100000, 0})->Args({100000, 1})->Args({400000, 0})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_PanelLabelsToggle)->FARMS->Iterations(6);
BENCHMARK(BM_TableLabelsToggle)->FARMS->Iterations(6);
BENCHMARK(BM_LayerChange)->FARMS->Iterations(10);
BENCHMARK(BM_DefectListClick)->FARMS->Iterations(10);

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
