// Extracting a package of many small entries, beside its reference: writing
// the same files straight to disk, which no extraction can beat. Removing the
// working directory afterwards is not timed.
#include "archive.h"
#include "paths.h"
#include "raw_zip.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;

// Puts 1000 entries in each folder: entry 2345 becomes media/p2/2345.txt.
std::string entry_name(int i) { return "media/p" + std::to_string(i / 1000) + "/" + std::to_string(i) + ".txt"; }

// Builds the archive on the first call for an entry count and returns the kept bytes after that.
// The reference stays valid when other counts are added, because a std::map does not move its
// elements.
const std::string& package_bytes(int entries) {
    static std::map<int, std::string> made;
    auto it = made.find(entries);
    if (it != made.end()) return it->second;
    std::vector<heliodex::tools::RawEntry> v;
    for (int i = 0; i < entries; ++i) v.push_back(heliodex::tools::stored_entry(entry_name(i), "x"));
    return made[entries] = heliodex::tools::raw_zip(v);
}

void BM_ExtractManyEntries(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const fs::path zip = heliodex::utf8_path(dir.filePath("many.solpak").toStdString());
    // Building and writing the archive happen before the loop, so neither is timed.
    heliodex::tools::write_bytes(zip, package_bytes(entries));
    int round = 0;
    for (auto _ : state) {
        const fs::path out = heliodex::utf8_path(dir.filePath(QString("out%1").arg(round++)).toStdString());
        fs::create_directories(out);
        // The archive object is made anew in each round, so its construction counts in the time
        // along with the extraction.
        heliodex::ZipArchive(zip).extract_all(out);
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExtractManyEntries)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Reference: the same folders and one-byte files written without an archive.
void BM_WriteManyFilesReference(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    int round = 0;
    for (auto _ : state) {
        const fs::path out = heliodex::utf8_path(dir.filePath(QString("out%1").arg(round++)).toStdString());
        for (int i = 0; i < entries; ++i) {
            const fs::path target = out / entry_name(i);
            // True for the first file of each folder, so 100000 entries make 100 folders. The 1000
            // must match the divisor in entry_name, or files would be opened in folders that do
            // not exist yet. At i = 0 this also creates the round's output folder.
            if (i % 1000 == 0) fs::create_directories(target.parent_path());
            // The temporary stream closes at the end of the statement, so each file's close is
            // timed too.
            std::ofstream(target, std::ios::binary) << 'x';
        }
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WriteManyFilesReference)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
