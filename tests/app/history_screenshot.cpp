// Opens a package of a library folder in the main window, waits for the
// history of its site and saves pictures of it, to look at (not a test):
// history_screenshot PACKAGE OUTDIR PANEL_ID
// Writes OUTDIR/history-card.png (the card scrolled to "Historia"),
// history-map.png and history-3d.png (the layer "Historia").
// HELIODEX_SHOT_SIZE=WIDTHxHEIGHT sets the window's size (default 1500x900).
// The settings and the library index live in a temporary home folder.
#include "main_window.h"
#include "screen_settle.h"
#include "map2d_view.h"
#include "panel_rules.h"
#include "model3d_support.h"
#include "module_history_controls.h"
#include "panel_card.h"
#include "panel_history_section.h"
#include "settings.h"
#include "startup.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace heliodex;

namespace {

using test::settle;

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toLocal8Bit());
    prepare_3d_surface_format();
    QApplication app(argc, argv);
    setup_application(app);
    if (argc < 4) {
        std::fprintf(stderr, "history_screenshot PACKAGE OUTDIR PANEL_ID\n");
        return 2;
    }
    const QString package = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QDir out(QString::fromLocal8Bit(argv[2]));
    const QString id = QString::fromLocal8Bit(argv[3]);
    QFile settings(app_config_path());
    if (settings.open(QIODevice::WriteOnly)) {
        settings.write("{\"reports_folder\": \"" + QFileInfo(package).absolutePath().toUtf8() + "\"}");
        settings.close();
    }
    const std::unique_ptr<MainWindow> shown = show_main_window();
    MainWindow& window = *shown;
    QSize size(1500, 900);
    if (const QStringList wh = qEnvironmentVariable("HELIODEX_SHOT_SIZE").split(u'x'); wh.size() == 2) {
        size = QSize(wh[0].toInt(), wh[1].toInt());
    }
    window.resize(size);
    settle();
    QElapsedTimer waited;
    waited.start();
    while (window.library_portfolio && window.report_library.empty() && waited.elapsed() < 30000) settle(5);
    window.load_report_path(package);
    waited.restart();
    bool ready = false;
    QObject::connect(window.module_history, &ModuleHistoryControls::history_ready, [&ready] { ready = true; });
    while (!ready && waited.elapsed() < 60000) settle(5);
    // Any panel of the map, with a defect or without.
    for (const JsonPtr& p : window.map2d->_panels) {
        if (QString::fromStdString(panel_id_text(*p)) == id) window.show_panel(p);
    }
    settle();
    window.card->ensureWidgetVisible(window.card->history, 0, 0);
    window.card->verticalScrollBar()->setValue(window.card->history->y() - 8);
    settle();
    window.grab().save(out.filePath("history-card.png"));
    window.layer_mode->setCurrentText(QStringLiteral("Historia"));
    settle();
    window.grab().save(out.filePath("history-map.png"));
    window.view_mode->setCurrentText(QStringLiteral("Model 3D"));
    settle(100);
    window.grab().save(out.filePath("history-3d.png"));
    return 0;
}
