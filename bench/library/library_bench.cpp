// The report library and the comparison, beside a bare reading of the same
// archives (the label "ref=NAME" pairs a workload with its reference):
// - the library refresh of the real main window over 200 packages, against
//   a bare libzip loop that opens each archive and reads its manifest;
// - the comparison of two 100,000-panel inspections of one farm (reading
//   both projects from their archives and comparing them), and the building
//   of its window, against unzipping and parsing the same two projects.
// Run under a display (xvfb-run).
#include "json.h"
#include "library_entry.h"
#include "library_portfolio.h"
#include "main_window.h"
#include "manifest_loop.h"
#include "window_bench_home.h"
#include "model3d_support.h"
#include "package_reader.h"
#include "report_compare.h"
#include "report_compare_dialog.h"
#include "sample_package.h"
#include "settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

using namespace heliodex;

namespace {

constexpr int kLibraryPackages = 200;
constexpr int kComparePanels = 100000;

QTemporaryDir* g_dir = nullptr;

// 200 copies of one sample package (a small farm with its images, so that
// every archive has a realistic number of entries).
QString library_folder() {
    static QString folder;
    if (!folder.isEmpty()) return folder;
    folder = g_dir->filePath("biblioteka");
    QDir().mkpath(folder);
    const QString first = QDir(folder).filePath("raport_000.solpak");
    tools::SampleOptions o;
    o.with_model = false;
    tools::write_sample_package(first.toStdString(), o);
    for (int i = 1; i < kLibraryPackages; ++i) {
        QFile::copy(first, QDir(folder).filePath(QString("raport_%1.solpak").arg(i, 3, 10, QChar('0'))));
    }
    return folder;
}

// Two inspections of one 100,000-panel farm a year apart.
std::pair<QString, QString> compared_packages() {
    static std::pair<QString, QString> paths;
    if (!paths.first.isEmpty()) return paths;
    tools::SampleOptions older = tools::large_farm(kComparePanels);
    older.inspection_date = "2025-06-12";
    tools::SampleOptions newer = older;
    newer.inspection_date = "2026-06-16";
    newer.follow_up = true;
    paths = {g_dir->filePath("starszy.solpak"), g_dir->filePath("nowszy.solpak")};
    tools::write_sample_package(paths.first.toStdString(), older);
    tools::write_sample_package(paths.second.toStdString(), newer);
    return paths;
}

void BM_LibraryRefresh(benchmark::State& state) {
    const QString folder = library_folder();
    MainWindow window;
    auto& a = window.app_config->GetAllocator();
    (*window.app_config)["reports_folder"].SetString(folder.toStdString().c_str(), a);
    for (auto _ : state) {
        // The whole refresh: the list from the catalogue, then the check.
        window.refresh_report_library();
        if (!QTest::qWaitFor([&] { return !window.library_portfolio->checking(); }, 600000)) {
            state.SkipWithError("the library check did not finish");
        }
    }
    if (window.library_list->count() != kLibraryPackages) state.SkipWithError("the library did not list every package");
    state.SetLabel("ref=BM_Ref_ManifestLoop/" + std::to_string(kLibraryPackages));
}
BENCHMARK(BM_LibraryRefresh)->Arg(kLibraryPackages)->Unit(benchmark::kMillisecond);

// The least any refresh must do: open each archive and read its manifest.
void BM_Ref_ManifestLoop(benchmark::State& state) {
    const QString folder = library_folder();
    QStringList files;
    for (const QString& name : QDir(folder).entryList({"*.solpak"}, QDir::Files)) files << QDir(folder).filePath(name);
    for (auto _ : state) benchmark::DoNotOptimize(bench::read_manifests_bare(files));
}
BENCHMARK(BM_Ref_ManifestLoop)->Arg(kLibraryPackages)->Unit(benchmark::kMillisecond);

// What "Porównaj raporty" does before its window: both projects read from
// their archives, then compared.
void BM_CompareProjects(benchmark::State& state) {
    const auto [older, newer] = compared_packages();
    std::size_t changed = 0;
    for (auto _ : state) {
        const PackageDocuments a = load_solpak_project(older.toStdString());
        const PackageDocuments b = load_solpak_project(newer.toStdString());
        changed = compare_report_projects(a.project, b.project).changed_panels.size();
    }
    state.counters["changed_panels"] = static_cast<double>(changed);
    state.SetLabel("ref=BM_Ref_UnzipParseBoth/" + std::to_string(kComparePanels));
}
BENCHMARK(BM_CompareProjects)->Arg(kComparePanels)->Unit(benchmark::kMillisecond)->Iterations(3);

// The comparison window built from the result.
void BM_CompareDialog(benchmark::State& state) {
    const auto [older, newer] = compared_packages();
    const PackageDocuments a = load_solpak_project(older.toStdString());
    const PackageDocuments b = load_solpak_project(newer.toStdString());
    const ComparisonResult result = compare_report_projects(a.project, b.project);
    const LibraryEntry older_entry = read_solpak_metadata(older);
    const LibraryEntry newer_entry = read_solpak_metadata(newer);
    for (auto _ : state) {
        ReportCompareDialog dialog(older_entry, newer_entry, result);
        benchmark::DoNotOptimize(dialog.table());
    }
    state.SetLabel("ref=BM_Ref_UnzipParseBoth/" + std::to_string(kComparePanels));
}
BENCHMARK(BM_CompareDialog)->Arg(kComparePanels)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string unzip_entry(const QString& file, const char* name) {
    int error = 0;
    zip_t* z = zip_open(file.toLocal8Bit().constData(), ZIP_RDONLY, &error);
    if (!z) throw std::runtime_error("zip_open");
    zip_stat_t st;
    std::string text;
    if (zip_stat(z, name, 0, &st) == 0) {
        text.resize(st.size);
        if (zip_file_t* f = zip_fopen(z, name, 0)) {
            zip_fread(f, text.data(), st.size);
            zip_fclose(f);
        }
    }
    zip_close(z);
    return text;
}

// The least a comparison must do: unzip and parse both project documents.
void BM_Ref_UnzipParseBoth(benchmark::State& state) {
    const auto [older, newer] = compared_packages();
    for (auto _ : state) {
        benchmark::DoNotOptimize(parse_json(unzip_entry(older, "data/project.json"), "project.json"));
        benchmark::DoNotOptimize(parse_json(unzip_entry(newer, "data/project.json"), "project.json"));
    }
}
BENCHMARK(BM_Ref_UnzipParseBoth)->Arg(kComparePanels)->Unit(benchmark::kMillisecond)->Iterations(3);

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
