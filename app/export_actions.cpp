/*
 * Adds three entries to the file menu and carries out two of them, the defect table and the
 * printed work order; the third goes to save_view_image(). Both exports follow one path: stop
 * without an open report, ask for a file name, settle its extension, gather the data from the
 * window, then write. The defects come from the visible rows of the list, so an active filter
 * narrows what is written. A dismissed dialog ends quietly, a failure shows a message box and a
 * finished write shows in the status bar.
 */
#include "export_actions.h"

#include "defects_export.h"
#include "errors.h"
#include "main_window.h"
#include "panel_rules.h"
#include "paths.h"
#include "repair_log_controls.h"
#include "severity_controls.h"
#include "summary_charts.h"
#include "summary_controls.h"
#include "view_snapshot.h"
#include "work_order.h"
#include "qt_text.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStatusBar>

namespace heliodex {

namespace {

// The start folder of a save dialog: the library folder when one is chosen.
QString start_folder(const MainWindow& window) {
    return qt_text(text_or(member(*window.app_config, "reports_folder"), ""));
}

// Without an open report there is nothing to hand on.
bool report_open(MainWindow& window, const QString& title) {
    // A set base_dir is what counts as an open report. export_work_order() dereferences it later
    // without another test, so this check has to come first.
    if (window.base_dir) return true;
    QMessageBox::information(&window, title, QStringLiteral("Najpierw otwórz raport (.solpak)."));
    return false;
}

// Dereferences the manifest, so the exports call it only after report_open() has returned true.
std::string manifest_text(const MainWindow& window, const char* key) {
    return text_or(member(*window.manifest, key), "");
}

}  // namespace

void install_export_actions(MainWindow& window, QMenu* file_menu) {
    file_menu->addSeparator();
    // The window is the context object of each connection, so Qt drops the connection together
    // with it and the captured reference is not used after that.
    QObject::connect(file_menu->addAction(QStringLiteral("Eksportuj usterki…")), &QAction::triggered, &window,
                     [&window] { export_defects(window); });
    QObject::connect(file_menu->addAction(QStringLiteral("Zlecenie serwisowe (PDF)…")), &QAction::triggered, &window,
                     [&window] { export_work_order(window); });
    QObject::connect(file_menu->addAction(QStringLiteral("Zapisz widok jako obraz…")), &QAction::triggered, &window,
                     [&window] { save_view_image(window); });
}

std::vector<JsonPtr> shown_defects(const QListWidget& list) {
    std::vector<JsonPtr> out;
    out.reserve(static_cast<std::size_t>(list.count()));
    for (int i = 0; i < list.count(); ++i) {
        const QListWidgetItem* item = list.item(i);
        if (item->isHidden()) continue;
        // A row whose data holds no JsonPtr gives a null pointer here. Such rows and non-object
        // records are skipped, so the result can be shorter than the visible list.
        const JsonPtr panel = item->data(Qt::UserRole).value<JsonPtr>();
        if (panel && panel->IsObject()) out.push_back(panel);
    }
    return out;
}

// simplified() first trims the ends and turns runs of white space into one space, then forbidden
// characters become "_", and dots and spaces at the end go, since Windows does not keep them. "
// Farma  A/B. " becomes "Farma A_B"; "..." shrinks to nothing and yields the fallback.
QString file_name_part(const QString& site, const QString& fallback) {
    QString out;
    for (const QChar c : site.simplified()) {
        out += (c.unicode() < 32 || QStringView(u"\\/:*?\"<>|").contains(c)) ? u'_' : c;
    }
    while (out.endsWith(u'.') || out.endsWith(u' ')) out.chop(1);
    return out.isEmpty() ? fallback : out;
}

void export_defects(MainWindow& window) {
    const QString title = QStringLiteral("Eksport usterek");
    if (!report_open(window, title)) return;
    const QString xlsx_filter = QStringLiteral("Arkusz Excel (*.xlsx)");
    const QString csv_filter = QStringLiteral("CSV, separator średnik (*.csv)");
    // Works both ways: it preselects the Excel filter in the dialog and afterwards holds the one
    // the user picked.
    QString chosen_filter = xlsx_filter;
    const QString suggested = QDir(start_folder(window))
                                  .filePath(file_name_part(qt_text(manifest_text(window, "site_name")),
                                                           QStringLiteral("raport")) +
                                            QStringLiteral(" — usterki.xlsx"));
    QString path = QFileDialog::getSaveFileName(&window, title, suggested, xlsx_filter + ";;" + csv_filter, &chosen_filter);
    if (path.isEmpty()) return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    // A typed extension wins over the filter: "dane.csv" is written as CSV even under the Excel
    // filter. With another ending or none the filter decides, and its extension is appended:
    // "dane.v2" under the Excel filter becomes "dane.v2.xlsx".
    const bool csv = suffix == u"csv" || (suffix != u"xlsx" && chosen_filter == csv_filter);
    if (suffix != u"csv" && suffix != u"xlsx") path += csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx");

    DefectExport data;
    data.site = manifest_text(window, "site_name");
    data.inspection_date = manifest_text(window, "inspection_date");
    data.panels = shown_defects(*window.list);
    data.severity = current_rule(window);
    data.repair_mark = window.repair_log->mark_fn();
    // Exceptions are caught here because this runs from a menu action, and Qt does not support
    // exceptions passing through its event loop.
    try {
        const auto out = utf8_path(path.toStdString());
        if (csv) write_defects_csv(out, data);
        else write_defects_xlsx(out, data);
    } catch (const std::exception& e) {
        QMessageBox::critical(&window, title, QString::fromStdString(failure_text(e)));
        return;
    }
    // The number is that of the records handed to the writer. The file name is filled in last, so
    // a "%1" inside it is not mistaken for a place marker.
    window.statusBar()->showMessage(
        QStringLiteral("Zapisano usterki (%1): %2").arg(data.panels.size()).arg(QFileInfo(path).fileName()));
}

void export_work_order(MainWindow& window) {
    const QString title = QStringLiteral("Zlecenie serwisowe");
    if (!report_open(window, title)) return;
    const QString suggested = QDir(start_folder(window))
                                  .filePath(file_name_part(qt_text(manifest_text(window, "site_name")),
                                                           QStringLiteral("raport")) +
                                            QStringLiteral(" — zlecenie serwisowe.pdf"));
    QString path = QFileDialog::getSaveFileName(&window, title, suggested, QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().toLower() != u"pdf") path += QStringLiteral(".pdf");

    WorkOrderInput input;
    input.site = manifest_text(window, "site_name");
    input.inspection_date = manifest_text(window, "inspection_date");
    input.base_dir = window.base_dir;
    input.map_image = work_order_map_file(*window.base_dir, *window.manifest);
    input.panels = shown_defects(*window.list);
    // Taken from the project and not from the list, so the filter does not narrow these as it does
    // `panels`.
    input.farm_panels = project_panels(window.project);
    input.severity = current_rule(window);
    input.repair_mark = window.repair_log->mark_fn();
    input.group_by_class = stored_work_order_by_class(*window.app_config);
    // The summary page counts the same entries the work order lists.
    input.summary = [summary = current_summary(window), heading = current_summary_heading(window)](
                        QPainter& painter, const QRectF& area) { paint_summary(painter, area, summary, heading); };

    // Needed before writing: it is the range of the progress dialog and also the page count
    // reported at the end.
    const int total = work_order_page_count(input.panels.size(), true);
    QProgressDialog progress(QStringLiteral("Tworzenie zlecenia serwisowego…"), QStringLiteral("Anuluj"), 0, total,
                             &window);
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(800);
    bool written = false;
    try {
        written = write_work_order_pdf(utf8_path(path.toStdString()), input, [&progress](int done, int) {
            // For a modal dialog setValue() also processes pending events, which is how a click on
            // the cancel button gets noticed. Asking wasCanceled() afterwards therefore sees that
            // click at once; the false returned then asks the writer to stop.
            progress.setValue(done);
            return !progress.wasCanceled();
        });
    } catch (const std::exception& e) {
        // Hides the progress dialog before the message box opens.
        progress.reset();
        QMessageBox::critical(&window, title, QString::fromStdString(failure_text(e)));
        return;
    }
    progress.reset();
    window.statusBar()->showMessage(written ? QStringLiteral("Zapisano zlecenie serwisowe (stron: %1): %2")
                                                  .arg(total)
                                                  .arg(QFileInfo(path).fileName())
                                            : QStringLiteral("Przerwano tworzenie zlecenia serwisowego."));
}

}  // namespace heliodex
