// The five report-section windows of the header and the texts they show.
#include "main_window.h"

#include "report_text.h"
#include "report_text_dialog.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace heliodex {

namespace {

// The report document as the section texts read it; anything that is not an
// object counts as no report.
const JsonValue* report_of(const JsonPtr& report_data) {
    return report_data && report_data->IsObject() ? report_data.get() : nullptr;
}

}  // namespace

void MainWindow::show_report_text_section(const QString& key) {
    if (!project || !project->IsObject()) {
        QMessageBox::information(this, QStringLiteral("Raport elektroniczny"),
                                 QStringLiteral("Najpierw otwórz plik .solpak."));
        return;
    }
    // A summary count without a whole number throws here and reaches the
    // application's failure hook: no window is shown.
    const auto [title, body] = section_title_and_body(report_of(report_data), project.get(), site_label->text(), key);
    ReportTextDialog dialog(title, body, this);
    dialog.exec();
}

void MainWindow::update_report_text_navigation() {
    const bool enabled = (project && project->IsObject()) ||
                         (report_data && report_data->IsObject() && !report_data->ObjectEmpty());
    for (auto& [key, button] : report_text_buttons) button->setEnabled(enabled);
}

QString MainWindow::_report_text_value(const QString& key, const QString& fallback) const {
    const QByteArray k = key.toUtf8();
    return report_text_value(report_of(report_data), project.get(), std::string_view(k.constData(), k.size()),
                             fallback);
}

JsonPtr MainWindow::_report_section(const QString& name) const {
    const QByteArray n = name.toUtf8();
    const JsonValue& section = report_section(report_of(report_data), std::string_view(n.constData(), n.size()));
    // Either a member of the report document, kept alive with it, or the
    // shared empty object that lives as long as the program.
    return JsonPtr(report_data, &section);
}

QString MainWindow::_html_escape(const JsonValue* value) { return html_escape(value); }

QString MainWindow::_paragraphs_html(const JsonValue* value) { return paragraphs_html(value); }

QString MainWindow::_inspection_report_html() const {
    return inspection_report_html(report_of(report_data), project.get(), site_label->text());
}

QString MainWindow::_summary_report_html() const { return summary_report_html(report_of(report_data), project.get()); }

}  // namespace heliodex
