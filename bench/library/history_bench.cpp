// The history of modules, each workload beside its reference (the label
// "ref=NAME" pairs them):
// - reading 20 inspections of one 20,000-panel site into the catalogue,
//   against unzipping and parsing their 20 project documents (target: at
//   most 1.5 times);
// - the history of one module of a 400,000-panel site (four inspections in
//   the catalogue) as the card shows it: the catalogue's rows, their order
//   and words, and the section filled; against the card showing the same
//   module's record (target: under 20 ms);
// - opening a package in the main window to its first paint while its site's
//   19 other inspections are read in the background, against the same open
//   with nothing left to read (target: at most 10 % slower).
// Run under a display (xvfb-run).
#include "library_portfolio.h"
#include "local_catalogue.h"
#include "main_window.h"
#include "model3d_support.h"
#include "module_history.h"
#include "module_history_controls.h"
#include "package_reader.h"
#include "panel_card.h"
#include "panel_history_section.h"
#include "sample_package.h"
#include "window_bench_home.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

using namespace heliodex;

namespace {

constexpr int kInspections = 20;
constexpr int kSitePanels = 20000;
constexpr int kLargePanels = 400000;
constexpr int kLargeInspections = 4;

QTemporaryDir* g_dir = nullptr;

// The 20 inspections of one site, in a folder of their own, oldest first.
const QStringList& site_packages_list() {
    static QStringList files;
    if (!files.isEmpty()) return files;
    const QString folder = g_dir->filePath("obiekt");
    QDir().mkpath(folder);
    for (int k = 0; k < kInspections; ++k) {
        tools::SampleOptions o = tools::large_farm(kSitePanels);
        o.series_count = kInspections;
        o.series_index = k;
        const QString path = QDir(folder).filePath(QString("inspekcja_%1.solpak").arg(k, 2, 10, QChar('0')));
        tools::write_sample_package(path.toStdString(), o);
        files << path;
    }
    return files;
}

// The newest inspection again, alone in a folder: a site with nothing else to read.
QString lone_package() {
    static QString path;
    if (!path.isEmpty()) return path;
    const QString folder = g_dir->filePath("sam");
    QDir().mkpath(folder);
    path = QDir(folder).filePath("inspekcja.solpak");
    QFile::copy(site_packages_list().back(), path);
    return path;
}

void BM_Ref_ReadProjects(benchmark::State& state) {
    const QStringList& files = site_packages_list();
    for (auto _ : state) {
        for (const QString& f : files) benchmark::DoNotOptimize(load_solpak_project(f.toStdString()).project.get());
    }
}
BENCHMARK(BM_Ref_ReadProjects)->Arg(kInspections)->Unit(benchmark::kMillisecond)->Iterations(3);

// The median of `values` (which it reorders).
double median(std::vector<double>& values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The process's CPU time in milliseconds: the indexing reads on threads of
// its own, which the benchmark thread's clock would leave out.
double process_cpu_ms() { return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC; }

// Each iteration reads the projects (the reference) and indexes them into a
// fresh catalogue, taking turns at going first, each by the process's CPU
// time; the figures are the medians over the pairs, `ratio` the median of
// the pairs' ratios (a pair shares the machine's speed of the moment).
void BM_IndexHistory(benchmark::State& state) {
    const QStringList& files = site_packages_list();
    const QString file = g_dir->filePath("index.sqlite");
    int read = 0;
    std::vector<double> refs, indexes, ratios;
    const auto reference = [&] {
        for (const QString& f : files) benchmark::DoNotOptimize(load_solpak_project(f.toStdString()).project.get());
    };
    const auto index = [&] {
        LocalCatalogue catalogue(file);
        std::atomic<bool> stop{false};
        read = index_history(catalogue, files, stop).packages_read;
    };
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(file);
        state.ResumeTiming();
        const bool reference_first = refs.size() % 2 == 0;
        const double c0 = process_cpu_ms();
        if (reference_first) reference(); else index();
        const double c1 = process_cpu_ms();
        if (reference_first) index(); else reference();
        const double c2 = process_cpu_ms();
        const double ref_ms = reference_first ? c1 - c0 : c2 - c1;
        const double index_ms = reference_first ? c2 - c1 : c1 - c0;
        refs.push_back(ref_ms);
        indexes.push_back(index_ms);
        if (ref_ms > 0) ratios.push_back(index_ms / ref_ms);
    }
    if (read != kInspections) state.SkipWithError("not every inspection was read");
    state.counters["rows"] = double(kInspections) * kSitePanels;
    state.counters["ref_cpu_ms"] = median(refs);
    state.counters["cpu_ms"] = median(indexes);
    state.counters["ratio"] = median(ratios);
    state.SetLabel("refname=unzip+parse");
}
BENCHMARK(BM_IndexHistory)->Arg(kInspections)->Unit(benchmark::kMillisecond)->Iterations(4);

// The part of it that reads: the packages' panels by the card's rules, not written.
void BM_ReadHistoryPanels(benchmark::State& state) {
    const QStringList& files = site_packages_list();
    for (auto _ : state) {
        for (const QString& f : files) benchmark::DoNotOptimize(read_package_history(f).panels.size());
    }
    state.SetLabel("ref=BM_Ref_ReadProjects/" + std::to_string(kInspections));
}
BENCHMARK(BM_ReadHistoryPanels)->Arg(kInspections)->Unit(benchmark::kMillisecond)->Iterations(3);

// The part of it that writes: the panels already read, stored into a fresh catalogue.
void BM_WriteHistoryPanels(benchmark::State& state) {
    const QStringList& files = site_packages_list();
    std::vector<ReadHistory> read;
    for (const QString& f : files) read.push_back(read_package_history(f));
    const QString file = g_dir->filePath("write.sqlite");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(file);
        state.ResumeTiming();
        LocalCatalogue catalogue(file);
        for (const ReadHistory& r : read) {
            if (!catalogue.store_history(r.package, r.panels)) state.SkipWithError("a package was not stored");
        }
    }
    state.counters["rows"] = double(kInspections) * kSitePanels;
    state.SetLabel("ref=BM_Ref_ReadProjects/" + std::to_string(kInspections));
}
BENCHMARK(BM_WriteHistoryPanels)->Arg(kInspections)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same with nothing changed: every package is only looked at.
void BM_IndexHistoryUnchanged(benchmark::State& state) {
    const QStringList& files = site_packages_list();
    const QString file = g_dir->filePath("index.sqlite");
    LocalCatalogue catalogue(file);
    std::atomic<bool> stop{false};
    index_history(catalogue, files, stop);
    int read = -1;
    for (auto _ : state) read = index_history(catalogue, files, stop).packages_read;
    if (read != 0) state.SkipWithError("an unchanged package was read again");
    state.SetLabel("ref=BM_Ref_ReadProjects/" + std::to_string(kInspections));
}
BENCHMARK(BM_IndexHistoryUnchanged)->Arg(kInspections)->Unit(benchmark::kMillisecond)->Iterations(5);

// A catalogue holding four inspections of a 400,000-panel site, written
// directly: the rows are what matters, not the packages.
struct LargeSite {
    QString file;
    QStringList paths;
    std::vector<HistoryPanel> panels;  // of the newest inspection
};

const LargeSite& large_site() {
    static LargeSite site;
    if (!site.file.isEmpty()) return site;
    site.file = g_dir->filePath("large.sqlite");
    LocalCatalogue catalogue(site.file);
    for (int k = 0; k < kLargeInspections; ++k) {
        HistoryPackage p;
        p.path = g_dir->filePath(QString("duzy_%1.solpak").arg(k));
        p.size = 1000 + k;
        p.mtime = k;
        p.site_name = "Farma";
        p.inspection_date = QString("202%1-06-14").arg(k + 4);
        p.file_name = QString("duzy_%1.solpak").arg(k);
        std::vector<HistoryPanel> panels;
        panels.reserve(kLargePanels);
        for (int i = 0; i < kLargePanels; ++i) {
            HistoryPanel h;
            h.panel_id = QString("T%1-R%2-C%3").arg(i / 100, 4, 10, QChar('0')).arg(i / 50 % 2 + 1).arg(i % 50 + 1);
            h.is_defect = (i + k) % 13 == 0;
            h.priority = h.is_defect ? "P3" : "P0";
            h.priority_class = h.is_defect ? 3 : 0;
            h.defect = h.is_defect ? "Hot-spot" : "BRAK DEFEKTU";
            h.status = "SPRAWNY";
            h.tmax = 50.0 + k;
            h.dt = 10.0 + k;
            h.dt_text = QString("%1.0 °C").arg(10 + k);
            panels.push_back(std::move(h));
        }
        catalogue.store_history(p, panels);
        site.paths << p.path;
        if (k == kLargeInspections - 1) site.panels = std::move(panels);
    }
    return site;
}

PanelHistoryView view_of(const std::vector<ModuleHistoryRow>& rows) {
    PanelHistoryView view;
    for (const ModuleHistoryRow& r : rows) {
        view.rows.push_back({r.package.inspection_date, r.panel.priority, QColor("#E77A22"), r.panel.defect,
                             r.panel.status, r.panel.dt_text, r.panel.dt, r.panel.tmax, r.open});
    }
    const HistoryWords w = history_words(rows);
    view.first_found = w.first_found;
    view.not_seen_since = w.not_seen_since;
    return view;
}

void BM_Ref_CardShowPanel(benchmark::State& state) {
    PanelCard card;
    card.resize(520, 900);
    card.show();
    const JsonDocPtr doc = parse_json(
        R"({"panel_id":"T0000-R1-C01","priority":"P3","defect":"Hot-spot","service_status":"SPRAWNY",)"
        R"("temperature":{"min_c":30.1,"avg_c":41.2,"max_c":58.3,"reference_c":40.0}})",
        "bench");
    for (auto _ : state) {
        card.show_panel(JsonPtr(doc));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_Ref_CardShowPanel)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ModuleHistory(benchmark::State& state) {
    const LargeSite& site = large_site();
    LocalCatalogue::Options options;
    options.check_pages = false;  // as the window's reading connection
    LocalCatalogue catalogue(site.file, options);
    PanelCard card;
    card.resize(520, 900);
    card.show();
    size_t n = 0, rows = 0;
    for (auto _ : state) {
        // Another module each time, as a user goes down the list.
        const QString& id = site.panels[(n++ * 7919) % site.panels.size()].panel_id;
        const auto entries = catalogue.module_history(id);
        const auto found = module_history_rows(entries.value_or(std::vector<HistoryEntry>{}), site.paths, site.paths.back());
        card.history->show_history(view_of(found));
        QApplication::processEvents();
        rows = found.size();
    }
    if (rows != kLargeInspections) state.SkipWithError("the module's inspections were not all found");
    state.counters["panels"] = kLargePanels;
    state.SetLabel("ref=BM_Ref_CardShowPanel");
}
BENCHMARK(BM_ModuleHistory)->Unit(benchmark::kMillisecond)->Iterations(20);

void use_folder(MainWindow& window, const QString& folder) {
    auto& cfg = *window.app_config;
    const std::string text = folder.toStdString();
    cfg["reports_folder"].SetString(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), cfg.GetAllocator());
    window.refresh_report_library();
    (void)QTest::qWaitFor([&] { return !window.library_portfolio->checking(); }, 600000);
}

// The open to its first paint; `fresh` removes what the catalogue knows of
// the site first, so that every other inspection is read while the window
// paints.
void open_to_first_paint(benchmark::State& state, const QString& folder, const QString& package, bool fresh) {
    MainWindow window;
    window.resize(1500, 900);
    window.show();
    use_folder(window, folder);
    window.load_report_path(package);  // the catalogue learns the package
    if (!QTest::qWaitFor([&] { return !window.module_history->indexing(); }, 600000)) state.SkipWithError("hang");
    for (auto _ : state) {
        state.PauseTiming();
        window.module_history->stop();
        if (fresh) {
            LocalCatalogue catalogue(LocalCatalogue::default_file());
            for (const QString& p : site_packages_list()) {
                HistoryPackage changed;
                changed.path = p;
                changed.size = -2;  // never a file's size: read again
                catalogue.store_history(changed, {});
            }
        }
        state.ResumeTiming();
        window.load_report_path(package);
        QApplication::processEvents();  // the first paint of the new report
        state.PauseTiming();
        if (fresh && !window.module_history->indexing()) state.SkipWithError("nothing was read in the background");
        if (!QTest::qWaitFor([&] { return !window.module_history->indexing(); }, 600000)) state.SkipWithError("hang");
        state.ResumeTiming();
    }
}

void BM_Ref_OpenWithoutHistoryReading(benchmark::State& state) {
    open_to_first_paint(state, QFileInfo(lone_package()).path(), lone_package(), false);
    state.counters["panels"] = kSitePanels;
}
BENCHMARK(BM_Ref_OpenWithoutHistoryReading)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_OpenWithHistoryReading(benchmark::State& state) {
    const QString open = site_packages_list().back();
    open_to_first_paint(state, QFileInfo(open).path(), open, true);
    state.counters["panels"] = kSitePanels;
    state.SetLabel("ref=BM_Ref_OpenWithoutHistoryReading");
}
BENCHMARK(BM_OpenWithHistoryReading)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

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
