/*
 * Feeds the summary window from the open report and the defect list, and turns clicks on its bars
 * back into filters of that list. A click changes the search bar, whose filtersApplied leads to
 * refresh(), so the window redraws from the filtered list. The window is made at the first request
 * and kept. Project and manifest are read without a null check, so a report must be open before
 * the figures are asked for.
 */
#include "summary_controls.h"

#include "defect_search_bar.h"
#include "export_actions.h"
#include "main_window.h"
#include "paths.h"
#include "qt_text.h"
#include "report_text.h"
#include "severity_controls.h"
#include "summary_window.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>

namespace heliodex {

namespace {

QString manifest_text(const MainWindow& window, const char* key) {
    return qt_display_text(text_or(member(*window.manifest, key), ""));
}

const JsonValue* report_of(const JsonPtr& report_data) {
    return report_data && report_data->IsObject() ? report_data.get() : nullptr;
}

}  // namespace

// The panel count comes from the project and is 0 when `panels` is missing or not an array; the
// defects come from the shown list entries. Without a rule a default one stands in.
InspectionSummary current_summary(const MainWindow& window) {
    const JsonValue* panels = member(*window.project, "panels");
    const std::size_t panel_count = panels && panels->IsArray() ? panels->Size() : 0;
    return summarize(panel_count, static_cast<std::size_t>(window.list->count()), shown_defects(*window.list),
                     current_rule(window).value_or(SeverityRule{}));
}

SummaryHeading current_summary_heading(const MainWindow& window) {
    SummaryHeading heading;
    heading.site = manifest_text(window, "site_name");
    heading.date = manifest_text(window, "inspection_date");
    const JsonValue* irradiance = inspection_value(report_of(window.report_data), window.project.get(), "label_irradiance");
    if (irradiance) heading.irradiance = qt_display_text(display_text(irradiance));
    const std::optional<SeverityRule> rule = current_rule(window);
    // The mark needs a rule whose irradiance is unknown and a text to attach to: "abc" becomes
    // "abc (nieczytelne)", while an absent value stays empty.
    if (rule && !rule->known() && !heading.irradiance.isEmpty()) heading.irradiance += QStringLiteral(" (nieczytelne)");
    return heading;
}

SummaryControls::SummaryControls(MainWindow& window, QMenu* view_menu) : QObject(&window), window_(window) {
    action = view_menu->addAction(QStringLiteral("Podsumowanie inspekcji"));
    connect(action, &QAction::triggered, this, [this] { show_summary(); });
    // defect_search must exist by now; severity_controls is only looked up when the summary window
    // is made.
    connect(window.defect_search, &DefectSearchBar::filtersApplied, this, [this] { refresh(); });
}

void SummaryControls::show_summary() {
    if (!window_.base_dir) {
        QMessageBox::information(&window_, QStringLiteral("Podsumowanie inspekcji"),
                                 QStringLiteral("Najpierw otwórz raport (.solpak)."));
        return;
    }
    // The connections are made once, together with the window; repeating them at each opening
    // would run the handlers several times per click.
    if (!summary_window) {
        summary_window = new SummaryWindow(&window_);
        DefectSearchBar* bar = window_.defect_search;
        connect(summary_window, &SummaryWindow::priorityClicked, bar, &DefectSearchBar::choose_priority);
        connect(summary_window, &SummaryWindow::severityClicked, bar, &DefectSearchBar::choose_severity);
        connect(summary_window, &SummaryWindow::statusClicked, bar,
                [bar](const QString& status) { bar->choose_status(status); });
        connect(summary_window, &SummaryWindow::defectClicked, bar, [bar](const QString& defect) { bar->search->setText(defect); });
        connect(summary_window, &SummaryWindow::saveRequested, this, &SummaryControls::save_picture);
        if (window_.severity_controls) {
            connect(window_.severity_controls, &SeverityControls::ruleChanged, this, [this] { refresh(); });
        }
    }
    summary_window->show();
    summary_window->raise();
    summary_window->activateWindow();
    // Must follow show(): refresh() does nothing while the window is not visible. It also brings
    // in what changed while the window was closed.
    refresh();
}

void SummaryControls::refresh() {
    if (!summary_window || !summary_window->isVisible()) return;
    summary_window->show_summary(current_summary(window_), current_summary_heading(window_));
}

void SummaryControls::save_picture() {
    if (!summary_window) return;
    const QString title = QStringLiteral("Zapisz jako PNG");
    const QString folder = qt_text(text_or(member(*window_.app_config, "reports_folder"), ""));
    const QString suggested =
        QDir(folder).filePath(file_name_part(manifest_text(window_, "site_name"), QStringLiteral("raport")) +
                              QStringLiteral(" — podsumowanie.png"));
    QString path = QFileDialog::getSaveFileName(summary_window, title, suggested, QStringLiteral("PNG (*.png)"));
    if (path.isEmpty()) return;
    // Compared without regard to case: "a.PNG" stays, "a.jpg" becomes "a.jpg.png".
    if (QFileInfo(path).suffix().toLower() != u"png") path += QStringLiteral(".png");
    try {
        // toStdString() gives UTF-8, hence utf8_path(). A failure arrives as an exception, and the
        // return in the handler skips the success message.
        summary_window->save_png(utf8_path(path.toStdString()));
    } catch (const std::exception& e) {
        QMessageBox::critical(summary_window, title, QString::fromUtf8(e.what()));
        return;
    }
    window_.statusBar()->showMessage(QStringLiteral("Zapisano podsumowanie: ") + QFileInfo(path).fileName());
}

SummaryControls* install_summary_controls(MainWindow& window, QMenu* view_menu) {
    return new SummaryControls(window, view_menu);
}

}  // namespace heliodex
