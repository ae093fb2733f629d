// Opens a package in the main window and saves pictures of it, to look at
// (not a test): window_screenshot PACKAGE OUTDIR [PANEL_ID]
// Writes OUTDIR/card.png (the window, layer "IR + obrysy"), class-map.png
// (layer "Klasa ΔTn"), class-3d.png (the 3D view in that layer), p0p4-3d.png
// and vivid-3d.png (the 3D view in "P0–P4", as built and with "Wyraźne
// nakładki 3D"), and
// summary.png (the "Podsumowanie" window), failed-box.png and failed.png (the
// window with its failure box on a damaged package, and right after it).
// HELIODEX_SHOT_SIZE=WIDTHxHEIGHT sets the window's size (default 1600x1000).
// The settings live in a temporary
// home folder, never in the user's own.
#include "main_window.h"
#include "screen_settle.h"
#include "model3d_support.h"
#include "settings.h"
#include "startup.h"
#include "summary_controls.h"
#include "summary_window.h"
#include "vivid_overlays.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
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
    prepare_3d_surface_format();
    QApplication app(argc, argv);
    setup_application(app);
    if (argc < 3) {
        std::fprintf(stderr, "window_screenshot PACKAGE OUTDIR [PANEL_ID]\n");
        return 2;
    }
    const QString package = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QDir out(QString::fromLocal8Bit(argv[2]));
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
    if (argc > 3) {
        const QString id = QString::fromLocal8Bit(argv[3]);
        for (int i = 0; i < window.list->count(); ++i) {
            if (window.list->item(i)->text().startsWith(id + u' ')) window.list_clicked(window.list->item(i));
        }
    }
    settle();
    window.grab().save(out.filePath("card.png"));
    window.layer_mode->setCurrentText(QStringLiteral("Klasa ΔTn"));
    settle();
    window.grab().save(out.filePath("class-map.png"));
    window.view_mode->setCurrentText(QStringLiteral("Model 3D"));
    settle(100);
    window.grab().save(out.filePath("class-3d.png"));
    window.layer_mode->setCurrentText(QStringLiteral("P0–P4"));
    settle(60);
    window.grab().save(out.filePath("p0p4-3d.png"));
    window.vivid_overlays->set_on(true);
    settle(60);
    window.grab().save(out.filePath("vivid-3d.png"));
    window.vivid_overlays->set_on(false);
    window.layer_mode->setCurrentText(QStringLiteral("IR + obrysy"));
    window.view_mode->setCurrentText(QStringLiteral("Mapa 2D"));
    settle();
    // A damaged package after the good one: the box over the window, then the window.
    const QString broken = out.filePath("broken.solpak");
    QFile junk(broken);
    if (junk.open(QIODevice::WriteOnly)) junk.write("PK\x03\x04 not a package");
    junk.close();
    QTimer::singleShot(800, [&window, &out] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            QImage shot = window.grab().toImage();
            QPainter p(&shot);
            p.drawPixmap(box->geometry().topLeft() - window.geometry().topLeft(), box->grab());
            p.end();
            shot.save(out.filePath("failed-box.png"));
            box->accept();
        }
    });
    window.load_report_path(broken);
    settle();
    window.grab().save(out.filePath("failed.png"));
    QFile::remove(broken);
    window.summary_controls->show_summary();
    settle();
    if (window.summary_controls->summary_window) {
        window.summary_controls->summary_window->picture().save(out.filePath("summary.png"));
    }
    return 0;
}
