// Opening a generated package at 2,500, 20,000 and 100,000 panels: the whole
// open of the real main window beside its reference (unzipping and parsing
// the same documents), and the same steps taken one by one with the time of
// each phase (counters named N_phase_ms, N giving their order). Run under a
// display (xvfb-run).
#include "archive.h"
#include "json.h"
#include "main_window.h"
#include "heap_use.h"
#include "window_bench_home.h"
#include "map2d_view.h"
#include "model3d_support.h"
#include "model3d_view.h"
#include "package_reader.h"
#include "panel_card.h"
#include "panel_rules.h"
#include "paths.h"
#include "sample_package.h"
#include "settings.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace heliodex;
using heliodex::bench::heap_in_use;

namespace {

QTemporaryDir* g_dir = nullptr;

// A farm of `panels` modules (tables of 2 rows × 50), without images or a model.
QString package_of(int panels) {
    static std::map<int, QString> made;
    auto it = made.find(panels);
    if (it != made.end()) return it->second;
    const QString path = g_dir->filePath(QString("farma_%1.solpak").arg(panels));
    tools::write_sample_package(path.toStdString(), tools::large_farm(panels));
    return made[panels] = path;
}

std::string ref_label(const benchmark::State& state) {
    return "ref=BM_Ref_UnzipParse/" + std::to_string(state.range(0));
}

void BM_OpenWhole(benchmark::State& state) {
    const QString path = package_of(static_cast<int>(state.range(0)));
    MainWindow window;
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        window.load_report_path(path);
        QApplication::processEvents();  // the first paint of the new report
    }
    state.SetLabel(ref_label(state));
}

// The steps of the open, timed one by one (the defect list, a private part
// of the window, is left out; its cost shows as the difference to the whole),
// each open in a new window; `N_phase_MB` is what a phase adds to the heap.
void BM_OpenPhases(benchmark::State& state) {
    const QString path = package_of(static_cast<int>(state.range(0)));
    std::unique_ptr<QTemporaryDir> work;
    std::map<std::string, double> total, heap_growth;
    QElapsedTimer timer;
    double heap_before = 0;
    auto lap = [&](const char* phase) {
        total[phase] += static_cast<double>(timer.nsecsElapsed()) / 1e6;
        const double heap = heap_in_use();
        std::string name(phase);  // "N_phase_ms"
        heap_growth[name.replace(name.size() - 3, 3, "_MB")] += (heap - heap_before) / 1048576.0;
        heap_before = heap;
        timer.start();
    };
    for (auto _ : state) {
        state.PauseTiming();
        auto owned = std::make_unique<MainWindow>();
        MainWindow& window = *owned;
        window.show();
        QApplication::processEvents();
        work.reset();
        state.ResumeTiming();
        timer.start();
        heap_before = heap_in_use();
        work = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath("solpak_XXXXXX"));
        const std::filesystem::path base = utf8_path(work->path().toStdString());
        ZipArchive(utf8_path(path.toStdString())).extract_all(base);
        lap("1_extract_ms");
        JsonDocPtr manifest = read_json_file(base / "manifest.json", "manifest.json");
        const std::string entry = project_entry_name(*manifest);
        ProjectFacts facts;
        JsonDocPtr project = read_json_file(base / entry, entry, facts);
        normalize_project_temperature_fields(*project, facts);
        lap("2_documents_ms");
        window.map2d->load(base, manifest, project);
        lap("3_map_load_ms");
        window.model3d->load(project, base, manifest);
        lap("4_model3d_load_ms");
        window.change_layer_mode(window.layer_mode->currentText());
        window.map2d->set_defects_only(false);
        window.card->set_base_dir(base);
        lap("5_layer_and_card_ms");
        for (const JsonPtr& panel : project_panels(project)) {
            if (is_defect(*panel)) {
                window.show_panel(panel);
                break;
            }
        }
        lap("6_first_selection_ms");
        QApplication::processEvents();
        lap("7_first_paint_ms");
        state.PauseTiming();
        owned.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    for (const auto& [phase, ms] : total) {
        state.counters[phase] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
    }
    // What each phase adds to the heap.
    for (const auto& [phase, mb] : heap_growth) {
        state.counters[phase] = benchmark::Counter(mb, benchmark::Counter::kAvgIterations);
    }
    state.SetLabel(ref_label(state));
}

// What any open must do at least: unzip and parse the manifest and the
// project document.
void BM_Ref_UnzipParse(benchmark::State& state) {
    const QString path = package_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const ZipArchive archive(utf8_path(path.toStdString()));
        benchmark::DoNotOptimize(parse_json(archive.read_entry("manifest.json"), "manifest.json"));
        benchmark::DoNotOptimize(parse_json(archive.read_entry("data/project.json"), "project.json"));
    }
}

}  // namespace

BENCHMARK(BM_OpenWhole)->Arg(2500)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenPhases)->Arg(2500)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ref_UnzipParse)->Arg(2500)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    prepare_3d_surface_format();
    QApplication app(argc, argv);
    settle_vtk_available();
    bench::WindowBenchHome env;
    g_dir = &env.packages;
    bench::run_benchmarks(argc, argv);
    return 0;
}
