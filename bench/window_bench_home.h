// What every benchmark that builds main windows sets up after its application
// object: a home folder of its own whose settings name a library folder (so no
// start-up question is asked and the real settings are never touched), and a
// folder for the packages it writes.
#pragma once

#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace heliodex::bench {

struct WindowBenchHome {
    QTemporaryDir home;
    QTemporaryDir packages;

    WindowBenchHome() {
        qputenv("HOME", home.path().toUtf8());
        qputenv("APPDATA", home.path().toUtf8());
        qputenv("LOCALAPPDATA", home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_CACHE_HOME");
        QDir().mkpath(QFileInfo(app_config_path()).path());
        QFile settings(app_config_path());
        settings.open(QIODevice::WriteOnly);
        settings.write(("{\"reports_folder\": \"" + home.path() + "\"}").toUtf8());
    }
};

// Runs the benchmarks that the command line selects.
inline void run_benchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

}  // namespace heliodex::bench
