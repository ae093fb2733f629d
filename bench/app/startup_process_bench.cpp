// Start-up to the main window as a whole process, against a minimal Qt
// program that shows one window, in the same run: each is started as a new
// process that ends once its window is shown and painted (startup_probe).
// Wall time of the process; `child_cpu_ms` its CPU time where the system
// tells it. Run under a display (xvfb-run).
#include "window_bench_home.h"

#include <QCoreApplication>
#include <QProcess>

#include <benchmark/benchmark.h>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

namespace {

// CPU time of the finished child processes so far, in milliseconds.
double children_cpu_ms() {
#if defined(Q_OS_UNIX)
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
#else
    return 0;
#endif
}

void run_probe(benchmark::State& state, const QStringList& arguments) {
    const double cpu_before = children_cpu_ms();
    for (auto _ : state) {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QStringLiteral(STARTUP_PROBE), arguments);
        if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
            state.SkipWithError("the start-up probe did not show its window");
            break;
        }
    }
    state.counters["child_cpu_ms"] =
        benchmark::Counter(children_cpu_ms() - cpu_before, benchmark::Counter::kAvgIterations);
}

void BM_RefMinimalWindowProcess(benchmark::State& state) { run_probe(state, {QStringLiteral("--minimal")}); }

void BM_MainWindowProcess(benchmark::State& state) { run_probe(state, {}); }

BENCHMARK(BM_RefMinimalWindowProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_MainWindowProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    heliodex::bench::WindowBenchHome env;  // the probes inherit its home folder
    heliodex::bench::run_benchmarks(argc, argv);
    return 0;
}
