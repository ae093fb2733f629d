// Entry point of every test program: a fresh temporary home folder (so the
// real settings are never read or written) and the application object.
#include "test_support.h"

#include "model3d_plugin_loader.h"
#include "model3d_support.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace {
QTemporaryDir* g_home = nullptr;
heliodex::test::ApplicationFactory g_factory = nullptr;
}  // namespace

namespace heliodex::test {
QString home_dir() { return g_home ? g_home->path() : QDir::homePath(); }
double process_cpu_seconds() {
#if defined(Q_OS_WIN)
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return double(std::clock()) / CLOCKS_PER_SEC;
    const auto ticks = [](const FILETIME& t) { return (double(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 1e7; };
    return ticks(kernel) + ticks(user);
#else
    rusage use{};
    if (getrusage(RUSAGE_SELF, &use) != 0) return double(std::clock()) / CLOCKS_PER_SEC;
    const auto secs = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return secs(use.ru_utime) + secs(use.ru_stime);
#endif
}
bool set_application_factory(ApplicationFactory factory) {
    g_factory = factory;
    return true;
}
}  // namespace heliodex::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // A private home for this run, whatever the environment says.
    g_home = new QTemporaryDir(QDir::tempPath() + "/heliodex_test_home_XXXXXX");
    const QByteArray home = g_home->path().toUtf8();
    qputenv("HOME", home);
    qputenv("USERPROFILE", home);
    qputenv("APPDATA", home + "/AppData/Roaming");
    qputenv("LOCALAPPDATA", home + "/AppData/Local");
    // The settings, data and cache folders follow the home folder only when
    // the environment names no other.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) qunsetenv(name);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    // The 3D view's OpenGL widget needs its surface format chosen before the
    // application object exists, as the program itself does.
    heliodex::prepare_3d_surface_format();
#ifdef HELIODEX_TEST_PLUGIN_DIR
    heliodex::set_model3d_plugin_folder_for_tests(QStringLiteral(HELIODEX_TEST_PLUGIN_DIR));
#endif
    std::unique_ptr<QApplication> app(g_factory ? g_factory(argc, argv) : new QApplication(argc, argv));
    const int rc = RUN_ALL_TESTS();
    app.reset();
    delete g_home;
    return rc;
}
