// Pictures of the repair log, to look at (not a test):
//   repair_log_screenshot PACKAGE OUTDIR
// Logs a few entries for the package's first defects (the log is written
// beside the package), then saves OUTDIR/card-log-WxH.png at 1500x900 and at
// the window's minimum size, the card scrolled to its log, and
// OUTDIR/list-log.png, the defect list with the logged states beside.
#include "main_window.h"
#include "screen_settle.h"
#include "panel_card.h"
#include "repair_log.h"
#include "repair_log_controls.h"
#include "repair_log_section.h"
#include "settings.h"
#include "startup.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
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
    QApplication app(argc, argv);
    setup_application(app);
    if (argc < 3) {
        std::fprintf(stderr, "repair_log_screenshot PACKAGE OUTDIR\n");
        return 2;
    }
    const QString package = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QDir out(QString::fromLocal8Bit(argv[2]));
    // A library folder is known, so start-up asks no question.
    QFile settings(app_config_path());
    if (settings.open(QIODevice::WriteOnly)) {
        settings.write("{\"reports_folder\": \"" + QFileInfo(package).absolutePath().toUtf8() + "\"}");
        settings.close();
    }
    const std::unique_ptr<MainWindow> shown = show_main_window();
    MainWindow& window = *shown;
    window.resize(1500, 900);
    settle();
    window.load_report_path(package);
    RepairLogSection& section = *window.repair_log->section;
    const RepairState states[] = {RepairState::Repaired, RepairState::CheckedNoFault, RepairState::Recheck,
                                  RepairState::Repaired};
    for (int i = 0; i < 4 && i < window.list->count(); ++i) {
        window.list_clicked(window.list->item(i));
        section.state_box->setCurrentIndex(section.state_box->findData(int(states[i])));
        section.crew_edit->setText(QStringLiteral("Ekipa serwisowa Nowak"));
        section.note_edit->setText(i == 0 ? QStringLiteral("wymieniono diodę bypass w puszce przyłączeniowej")
                                          : QString());
        section.save_entry();
    }
    // A second entry for the first module: the earlier one shows below.
    window.list_clicked(window.list->item(0));
    section.state_box->setCurrentIndex(section.state_box->findData(int(RepairState::CheckedNoFault)));
    section.note_edit->setText(QStringLiteral("kontrola po naprawie"));
    section.save_entry();
    for (const QSize size : {QSize(1500, 900), window.minimumSize()}) {
        window.resize(size);
        settle();
        window.card->ensureWidgetVisible(&section, 0, 0);
        settle();
        window.grab().save(out.filePath(QStringLiteral("card-log-%1x%2.png").arg(size.width()).arg(size.height())));
    }
    window.resize(1500, 900);
    settle();
    window.card->verticalScrollBar()->setValue(0);
    settle();
    window.grab().save(out.filePath(QStringLiteral("list-log.png")));
    window.layer_mode->setCurrentText(QStringLiteral("Serwis"));
    settle();
    window.grab().save(out.filePath(QStringLiteral("service-log.png")));
    return 0;
}
