// Filtering the defect list as the user types, in the real main window with
// the program's style sheet, at 20,000 defects. Each keystroke counts the
// filter, the hiding and showing of entries and the list's new layout and
// paint. Reference in the same run: the list laid out and painted anew after
// a one-pixel resize of the pane, which every user already pays.
// Run under a virtual X server:
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/app/defect_search_bench
#include "app_style.h"
#include "defect_search_bar.h"
#include "main_window.h"
#include "window_bench_home.h"
#include "model3d_support.h"
#include "package_builder.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

QTemporaryDir* g_dir = nullptr;

// A package of `n` panels, every one defective, with the statuses and
// defects a real inspection shows.
QString package_of(int n) {
    const QString path = g_dir->filePath(QString("defects_%1.solpak").arg(n));
    if (QFile::exists(path)) return path;
    const char* defects[] = {"Hot-spot", "Pęknięcie ogniwa", "Dioda bypass", "Zabrudzenie", "Łuszczenie"};
    const char* statuses[] = {"DO NAPRAWY", "W TOKU", "ZGŁOSZONO", "DO WERYFIKACJI"};
    std::string project = R"({"panels": [)";
    for (int i = 0; i < n; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "T%03d-R%d-C%02d", i / 100 + 1, i / 50 % 2 + 1, i % 50 + 1);
        if (i) project += ",";
        project += std::string(R"({"panel_id": ")") + id + R"(", "priority": "P)" +
                   std::to_string(i % 5) + R"(", "defect": ")" + defects[i % 5] + R"(", "service_status": ")" +
                   statuses[i % 4] + R"("})";
    }
    project += "]}";
    heliodex::tools::PackageBuilder()
        .add("manifest.json", R"({"site_name": "Farma", "data": {"project": "data/project.json"}})")
        .add("data/project.json", project)
        .write(path.toStdString());
    return path;
}

struct Window {
    explicit Window(int n) {
        window.show();
        window.load_report_path(package_of(n));
        QApplication::processEvents();
    }
    heliodex::MainWindow window;
};

void BM_SearchKeystroke(benchmark::State& state) {
    Window w(static_cast<int>(state.range(0)));
    QLineEdit* search = w.window.defect_search->search;
    // Typing a panel id, then deleting it again: narrowing and widening.
    const QStringList steps = {"t", "t0", "t01", "t012", "t012-", "t012-r", "t012-", "t012", "t01", "t0", "t", "",
                               "p", "pe", "pek", "pekn", "pek", "pe", "p", ""};
    int i = 0;
    for (auto _ : state) {
        search->setText(steps[i++ % steps.size()]);
        QApplication::processEvents();  // the list's layout and paint
    }
    state.counters["defects"] = static_cast<double>(state.range(0));
    state.SetLabel("ref=BM_ListRelayoutReference/" + std::to_string(state.range(0)));
}
BENCHMARK(BM_SearchKeystroke)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(40);

// The same keystrokes without the list's layout and paint: the filter and
// the hiding alone.
void BM_SearchFilterOnly(benchmark::State& state) {
    Window w(static_cast<int>(state.range(0)));
    QLineEdit* search = w.window.defect_search->search;
    const QStringList steps = {"t", "t0", "t01", "t012", "t012-", "t012-r", "t012-", "t012", "t01", "t0", "t", "",
                               "p", "pe", "pek", "pekn", "pek", "pe", "p", ""};
    int i = 0;
    for (auto _ : state) {
        search->setText(steps[i++ % steps.size()]);
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["defects"] = static_cast<double>(state.range(0));
    state.SetLabel("ref=BM_ListRelayoutReference/" + std::to_string(state.range(0)));
}
BENCHMARK(BM_SearchFilterOnly)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(40);

// What an open adds to filling the list: the search index of every entry
// and the status choices.
void BM_SearchRefreshOnOpen(benchmark::State& state) {
    Window w(static_cast<int>(state.range(0)));
    for (auto _ : state) w.window.defect_search->refresh();
    state.counters["defects"] = static_cast<double>(state.range(0));
    state.SetLabel("ref=BM_ListRelayoutReference/" + std::to_string(state.range(0)));
}
BENCHMARK(BM_SearchRefreshOnOpen)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ListRelayoutReference(benchmark::State& state) {
    Window w(static_cast<int>(state.range(0)));
    QListWidget* list = w.window.list;
    int grow = 0;
    for (auto _ : state) {
        list->resize(list->width() + ((grow++ % 2) ? -1 : 1), list->height());
        QApplication::processEvents();
    }
    state.counters["defects"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ListRelayoutReference)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    heliodex::prepare_3d_surface_format();
    QApplication app(argc, argv);
    app.setStyleSheet(QString::fromUtf8(heliodex::APP_QSS));
    heliodex::settle_vtk_available();
    heliodex::bench::WindowBenchHome env;
    g_dir = &env.packages;
    heliodex::bench::run_benchmarks(argc, argv);
    return 0;
}
