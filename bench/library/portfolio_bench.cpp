// The library of a large portfolio, 10,000 packages of 40 sites on the local
// disk, beside a bare libzip loop that opens each archive and reads its
// manifest (the label "ref=NAME" pairs a workload with its reference):
// - the list shown from the catalogue, from the start of a refresh until the
//   list is filled (the check then goes on in the background);
// - the check with nothing changed, and with one package changed;
// - the cold first scan (no catalogue) on the worker;
// - the cold first scan in the main window, with the longest time the event
//   loop went without running a 5 ms timer while it ran ("max_stall_ms");
// - the size of the catalogue's file per package.
// Run under a display (xvfb-run).
#include "library_check.h"
#include "library_portfolio.h"
#include "local_catalogue.h"
#include "main_window.h"
#include "manifest_loop.h"
#include "model3d_support.h"
#include "sample_package.h"
#include "settings.h"
#include "window_bench_home.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <filesystem>

using namespace heliodex;

namespace {

constexpr int kPackages = 10000;
constexpr int kSites = 40;

QTemporaryDir* g_dir = nullptr;

// 40 sites, each with 250 inspections in a folder of its own: copies of one
// small package per site (a 144-panel farm with its report, no images).
QString portfolio_folder() {
    static QString folder;
    if (!folder.isEmpty()) return folder;
    folder = g_dir->filePath("portfel");
    for (int s = 0; s < kSites; ++s) {
        const QString site_dir = QDir(folder).filePath(QString("obiekt_%1").arg(s, 2, 10, QChar('0')));
        QDir().mkpath(site_dir);
        tools::SampleOptions o;
        o.site_name = "Farma PV " + std::to_string(s + 1);
        o.with_images = false;
        o.with_model = false;
        o.seed = static_cast<unsigned>(s + 1);
        const QString first = QDir(site_dir).filePath("inspekcja_000.solpak");
        tools::write_sample_package(first.toStdString(), o);
        for (int i = 1; i < kPackages / kSites; ++i) {
            QFile::copy(first, QDir(site_dir).filePath(QString("inspekcja_%1.solpak").arg(i, 3, 10, QChar('0'))));
        }
    }
    return folder;
}

QStringList portfolio_files() {
    static QStringList files;
    if (files.isEmpty()) files = collect_solpak_files(portfolio_folder());
    return files;
}

std::vector<CataloguedPackage> checked_listing() {
    static std::vector<CataloguedPackage> listing;
    if (listing.empty()) {
        std::atomic<bool> stop{false};
        listing = check_library_folder(portfolio_folder(), {}, stop).packages;
    }
    return listing;
}

void use_folder(MainWindow& window, const QString& folder) {
    auto& cfg = *window.app_config;
    const std::string text = folder.toStdString();
    cfg["reports_folder"].SetString(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), cfg.GetAllocator());
}

bool wait_for_check(MainWindow& window) {
    return QTest::qWaitFor([&] { return !window.library_portfolio->checking(); }, 600000);
}

// The least any scan must do: open each archive and read its manifest.
void BM_Ref_ManifestLoop(benchmark::State& state) {
    const QStringList files = portfolio_files();
    for (auto _ : state) benchmark::DoNotOptimize(bench::read_manifests_bare(files));
}
BENCHMARK(BM_Ref_ManifestLoop)->Arg(kPackages)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first scan of the folder, with nothing catalogued: walk, order, read
// every manifest.
void BM_ColdScan(benchmark::State& state) {
    const QString folder = portfolio_folder();
    portfolio_files();
    int read = 0;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        read = check_library_folder(folder, {}, stop).manifests_read;
    }
    state.counters["manifests_read"] = read;
    state.SetLabel("ref=BM_Ref_ManifestLoop/" + std::to_string(kPackages));
}
// Wall time, beside the CPU time of all threads of the process.
BENCHMARK(BM_ColdScan)->Arg(kPackages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

// The check at each start and refresh when nothing changed (target < 1 s).
void BM_CheckUnchanged(benchmark::State& state) {
    const QString folder = portfolio_folder();
    const std::vector<CataloguedPackage> known = checked_listing();
    int read = -1;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        read = check_library_folder(folder, known, stop).manifests_read;
    }
    state.counters["manifests_read"] = read;
    state.SetLabel("ref=BM_Ref_ManifestLoop/" + std::to_string(kPackages));
}
BENCHMARK(BM_CheckUnchanged)->Arg(kPackages)->Unit(benchmark::kMillisecond)->Iterations(5);

// One package rewritten since the catalogue was made: only it is read.
void BM_CheckOneChanged(benchmark::State& state) {
    const QString folder = portfolio_folder();
    const std::vector<CataloguedPackage> known = checked_listing();
    const std::filesystem::path changed = known[kPackages / 2].entry.path.toStdString();
    int read = -1;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::last_write_time(changed, std::filesystem::file_time_type::clock::now() -
                                                      std::chrono::seconds(++n));
        state.ResumeTiming();
        std::atomic<bool> stop{false};
        read = check_library_folder(folder, known, stop).manifests_read;
    }
    state.counters["manifests_read"] = read;
    state.SetLabel("ref=BM_Ref_ManifestLoop/" + std::to_string(kPackages));
}
BENCHMARK(BM_CheckOneChanged)->Arg(kPackages)->Unit(benchmark::kMillisecond)->Iterations(5);

// From the start of a refresh until the list is filled from the catalogue
// (target < 300 ms). The check it starts is stopped at once, untimed.
void BM_ListFromCatalogue(benchmark::State& state) {
    const QString folder = portfolio_folder();
    {
        LocalCatalogue catalogue(LocalCatalogue::default_file());
        catalogue.store_listing(folder, checked_listing());
    }
    MainWindow window;
    use_folder(window, folder);
    int listed = 0;
    for (auto _ : state) {
        window.refresh_report_library();
        listed = window.library_list->count();
        state.PauseTiming();
        window.library_portfolio->stop();
        state.ResumeTiming();
    }
    if (listed != kPackages) state.SkipWithError("the catalogue did not list every package");
    state.counters["listed"] = listed;
    const qint64 bytes = QFileInfo(LocalCatalogue::default_file()).size();
    state.counters["index_bytes_per_package"] = static_cast<double>(bytes) / kPackages;
    state.SetLabel("ref=BM_Ref_ManifestLoop/" + std::to_string(kPackages));
}
BENCHMARK(BM_ListFromCatalogue)->Arg(kPackages)->Unit(benchmark::kMillisecond)->Iterations(5);

// A refresh in the window with the catalogue gone (a first start): the list
// comes from the worker's cold scan while the event loop keeps running.
void BM_WindowColdScan(benchmark::State& state) {
    const QString folder = portfolio_folder();
    MainWindow window;
    use_folder(window, folder);
    double worst_stall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        wait_for_check(window);
        QFile::remove(LocalCatalogue::default_file());
        state.ResumeTiming();
        QElapsedTimer gap;
        gap.start();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            worst_stall = std::max(worst_stall, static_cast<double>(gap.restart()));
        });
        tick.start(5);
        window.refresh_report_library();
        wait_for_check(window);
        tick.stop();
    }
    if (window.library_list->count() != kPackages) state.SkipWithError("the scan did not list every package");
    state.counters["max_stall_ms"] = worst_stall;
    state.SetLabel("ref=BM_Ref_ManifestLoop/" + std::to_string(kPackages));
}
BENCHMARK(BM_WindowColdScan)->Arg(kPackages)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime()->MeasureProcessCPUTime();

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
