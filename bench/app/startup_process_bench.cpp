// What a user waits for when the program starts, each measured as a new
// process beside its reference started the same way, in alternated pairs:
//  - BM_StartupProcess: the viewer (`heliodex`) to the first paint of its main
//    window, against a program that links Qt Widgets alone and shows a window
//    (plain_window_probe);
//  - BM_ColdOpenProcess/N: the viewer started on a package of N panels (as by
//    a double-click on it) to the first paint of the opened report, against a
//    new process that unzips and parses the same package (unzip_parse_probe).
// The child prints its own CPU time ("cpu_ms=N", the viewer with the
// environment variable HELIODEX_EXIT_AFTER_PAINT); the wall time runs from
// the start of the process to that line. Counters: cpu_ms and wall_ms of the
// workload, ref_cpu_ms and ref_wall_ms of the reference (medians), ratio the
// median of the pairs' CPU ratios. Run under a display (xvfb-run).
#include "sample_package.h"
#include "window_bench_home.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

QTemporaryDir* g_dir = nullptr;

struct ChildTimes {
    double cpu_ms = 0;
    double wall_ms = 0;
};

// Runs `program` to its end; its times, or nothing when it failed or
// printed no CPU time.
std::optional<ChildTimes> run_child(const QString& program, const QStringList& arguments) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HELIODEX_EXIT_AFTER_PAINT"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    child.start(program, arguments);
    std::optional<ChildTimes> times;
    QByteArray out;
    while (!times && child.waitForReadyRead(120000)) {
        out += child.readAllStandardOutput();
        const qsizetype at = out.indexOf("cpu_ms=");
        const qsizetype end = at < 0 ? -1 : out.indexOf('\n', at);
        if (end > at) times = ChildTimes{out.mid(at + 7, end - at - 7).toDouble(), clock.nsecsElapsed() / 1e6};
    }
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        return std::nullopt;
    }
    return times;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Each iteration runs the workload and its reference once, taking turns at
// going first.
void run_pairs(benchmark::State& state, const QString& program, const QString& reference, const QStringList& arguments) {
    std::vector<double> cpu, wall, ref_cpu, ref_wall, ratios;
    for (auto _ : state) {
        const bool reference_first = cpu.size() % 2 == 1;
        std::optional<ChildTimes> ref, run;
        if (reference_first) ref = run_child(reference, arguments);
        run = run_child(program, arguments);
        if (!reference_first) ref = run_child(reference, arguments);
        if (!run || !ref) {
            state.SkipWithError("a process did not report its CPU time");
            return;
        }
        cpu.push_back(run->cpu_ms);
        wall.push_back(run->wall_ms);
        ref_cpu.push_back(ref->cpu_ms);
        ref_wall.push_back(ref->wall_ms);
        if (ref->cpu_ms > 0) ratios.push_back(run->cpu_ms / ref->cpu_ms);
    }
    state.counters["cpu_ms"] = median(cpu);
    state.counters["wall_ms"] = median(wall);
    state.counters["ref_cpu_ms"] = median(ref_cpu);
    state.counters["ref_wall_ms"] = median(ref_wall);
    state.counters["ratio"] = median(ratios);
    state.SetLabel("refname=" + QFileInfo(reference).fileName().toStdString());
}

void BM_StartupProcess(benchmark::State& state) {
    run_pairs(state, QStringLiteral(HELIODEX_PROGRAM), QStringLiteral(PLAIN_WINDOW_PROBE), {});
}

void BM_ColdOpenProcess(benchmark::State& state) {
    const int panels = static_cast<int>(state.range(0));
    const QString path = g_dir->filePath(QStringLiteral("farma_%1.solpak").arg(panels));
    if (!QFileInfo::exists(path)) heliodex::tools::write_sample_package(path.toStdString(), heliodex::tools::large_farm(panels));
    run_pairs(state, QStringLiteral(HELIODEX_PROGRAM), QStringLiteral(UNZIP_PARSE_PROBE), {path});
    state.counters["panels"] = panels;
}

BENCHMARK(BM_StartupProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_ColdOpenProcess)->Arg(20000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    heliodex::bench::WindowBenchHome env;  // the children inherit its home folder
    g_dir = &env.packages;
    heliodex::bench::run_benchmarks(argc, argv);
    return 0;
}
