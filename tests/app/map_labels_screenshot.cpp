// Pictures of the map's labels on a package, to look at (not a test):
//   map_labels_screenshot PACKAGE OUTDIR [STEPS...]
// Opens the package in the main window and, for the labels as part of the map
// and then of a constant size ("Widok → Etykiety stałej wielkości"), saves
// the window fitted and after each number of wheel steps in STEPS (default
// 9 and 18) about the map's centre: OUTDIR/labels-map-0.png,
// labels-map-9.png, ..., labels-screen-0.png, ...
// HELIODEX_SHOT_SIZE=WIDTHxHEIGHT sets the window's size (default 1600x1000).
// The settings live in a temporary home folder, never in the user's own.
#include "main_window.h"
#include "screen_settle.h"
#include "map2d_view.h"
#include "map_label_controls.h"
#include "model3d_support.h"
#include "settings.h"
#include "startup.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QWheelEvent>

#include <cstdio>

using namespace heliodex;

namespace {

using test::settle;

void wheel_in(Map2DView& map, int steps) {
    QWidget* vp = map.viewport();
    const QPointF centre = QRectF(vp->rect()).center();
    for (int i = 0; i < steps; ++i) {
        QWheelEvent ev(centre, vp->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &ev);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    prepare_3d_surface_format();
    QApplication app(argc, argv);
    setup_application(app);
    if (argc < 3) {
        std::fprintf(stderr, "map_labels_screenshot PACKAGE OUTDIR [STEPS...]\n");
        return 2;
    }
    const QString package = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QList<int> steps = {0};
    for (int i = 3; i < argc; ++i) steps << std::atoi(argv[i]);
    if (argc == 3) steps << 9 << 18;
    QFile settings(app_config_path());
    if (settings.open(QIODevice::WriteOnly)) {
        settings.write("{\"reports_folder\": \"" + QFileInfo(package).absolutePath().toUtf8() + "\"}");
        settings.close();
    }
    const std::unique_ptr<MainWindow> shown = show_main_window();
    MainWindow& window = *shown;
    QSize size(1600, 1000);
    if (const QStringList wh = qEnvironmentVariable("HELIODEX_SHOT_SIZE").split(u'x'); wh.size() == 2) {
        size = QSize(wh[0].toInt(), wh[1].toInt());
    }
    window.resize(size);
    settle();
    window.load_report_path(package);
    settle();
    bool ok = true;
    for (const bool constant : {false, true}) {
        if (window.map_label_controls->action->isChecked() != constant) window.map_label_controls->action->trigger();
        window.fit_current_view();
        settle(10);
        int done = 0;
        for (int n : steps) {
            wheel_in(*window.map2d, n - done);
            done = n;
            settle(10);
            const QString name = QStringLiteral("labels-%1-%2.png").arg(constant ? "screen" : "map").arg(n);
            ok = window.grab().save(out.filePath(name)) && ok;
        }
    }
    return ok ? 0 : 1;
}
