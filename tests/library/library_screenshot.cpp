// Shows a library folder in the main window and saves pictures of it, to look
// at (not a test): library_screenshot FOLDER OUTDIR [SITE]
// Writes OUTDIR/library-at-once.png (the window right after start-up, listed
// from the catalogue while the check runs), library.png (after the check) and,
// with SITE, library-site.png (the list narrowed to that site by the
// selector). HELIODEX_SHOT_SIZE=WIDTHxHEIGHT sets the window's size (default
// 1500x900). The settings and the catalogue live in OUTDIR/home, never in the
// user's own home folder; a second run over the same OUTDIR starts from the
// catalogue the first one left.
#include "library_portfolio.h"
#include "main_window.h"
#include "model3d_support.h"
#include "settings.h"
#include "startup.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

using namespace heliodex;

namespace {

void settle(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "library_screenshot FOLDER OUTDIR [SITE]\n");
        return 2;
    }
    const QString folder = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(out.filePath("home"));
    qputenv("HOME", out.filePath("home").toLocal8Bit());
    qunsetenv("XDG_CACHE_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    prepare_3d_surface_format();
    QApplication app(argc, argv);
    setup_application(app);
    QFile settings(app_config_path());
    if (settings.open(QIODevice::WriteOnly)) {
        settings.write("{\"reports_folder\": \"" + folder.toUtf8() + "\"}");
        settings.close();
    }
    QSize size(1500, 900);
    const QList<QByteArray> wh = qgetenv("HELIODEX_SHOT_SIZE").split('x');
    if (wh.size() == 2) size = QSize(wh[0].toInt(), wh[1].toInt());

    MainWindow window;
    window.resize(size);
    window.show();
    settle(3);
    window.grab().save(out.filePath("library-at-once.png"));
    while (window.library_portfolio->checking()) settle(1);
    settle();
    window.grab().save(out.filePath("library.png"));
    if (argc > 3) {
        QComboBox* sites = window.library_portfolio->site_selector;
        const int index = sites->findData(QString::fromLocal8Bit(argv[3]));
        if (index > 0) {
            sites->setCurrentIndex(index);
            emit sites->activated(index);
            settle();
            window.grab().save(out.filePath("library-site.png"));
        }
    }
    std::printf("%d entries, %d sites\n", static_cast<int>(window.report_library.size()), window.library_portfolio->site_selector->count() - 1);
    return 0;
}
