// The report library in the left pane (folder of packages, ticks for the
// comparison) and the comparison of the two ticked reports.
#include "main_window.h"

#include "module_history_controls.h"

#include "errors.h"
#include "library_entry.h"
#include "library_portfolio.h"
#include "package_reader.h"
#include "panel_rules.h"
#include "paths.h"
#include "qt_text.h"
#include "report_compare.h"
#include "report_compare_dialog.h"
#include "settings.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>
#include <memory>
#include <optional>

namespace heliodex {

namespace {

const QString kCompareTitle = QStringLiteral("Porównanie raportów");

// The folder setting: display text of `reports_folder`, "" when empty.
QString reports_folder_setting(const JsonDocPtr& config) {
    if (!config) return {};
    return QString::fromStdString(text_or(member(*config, "reports_folder"), ""));
}

// Message boxes show texts from packages and file names: always plain text,
// so that nothing in them is taken for markup.
int show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
             QMessageBox::StandardButtons buttons = QMessageBox::Ok) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

std::optional<LibraryEntry> item_entry(const QListWidgetItem* item) {
    if (!item) return std::nullopt;
    const QVariant data = item->data(Qt::UserRole);
    if (data.metaType() != QMetaType::fromType<LibraryEntry>()) return std::nullopt;
    return data.value<LibraryEntry>();
}

void add_message_item(QListWidget* list, const QString& text) {
    auto* item = new QListWidgetItem(text);
    // No entry and no tick box.
    item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    list->addItem(item);
}

// Unticks `item` without running the tick handler again.
void untick_silently(QListWidget* list, QListWidgetItem* item) {
    const QSignalBlocker blocker(list);
    item->setCheckState(Qt::Unchecked);
}

}  // namespace

void MainWindow::choose_reports_folder() {
    const QString start = reports_folder_setting(app_config);
    const QString chosen =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Wskaż folder z raportami .solpak"), start);
    if (chosen.isEmpty()) return;

    if (!app_config) app_config = make_empty_object();
    put_setting(*app_config, "reports_folder", chosen.toStdString());
    module_history->stop();
    save_app_config(*app_config);  // a failed save is ignored: the folder is used for this run
    refresh_report_library();
}

void MainWindow::refresh_report_library() {
    compare_report_paths.clear();
    // Neither clearing nor filling the list may run the tick handler.
    const QSignalBlocker blocker(library_list);
    const QString folder = reports_folder_setting(app_config);
    library_list->clear();
    report_library.clear();

    if (folder.isEmpty()) {
        library_portfolio->stop();
        library_info->setText(QStringLiteral("Folder raportów: nie wybrano"));
        library_portfolio->update_sites();
        return;
    }
    show_library_info();
    if (!QFileInfo::exists(folder)) {
        library_portfolio->stop();
        add_message_item(library_list, QStringLiteral("Wybrany folder nie istnieje."));
        library_portfolio->update_sites();
        return;
    }
    // The list as the last check left it, at once; the check then brings it
    // up to date from the folder.
    library_portfolio->show_folder(folder);
}

void MainWindow::show_library_info() {
    const QString folder = reports_folder_setting(app_config);
    if (folder.isEmpty()) return;
    QString text = QStringLiteral("Folder raportów:\n") + QDir::toNativeSeparators(QDir::cleanPath(folder));
    const QString problem = library_portfolio->catalogue_problem();
    if (!problem.isEmpty()) text += QLatin1Char('\n') + problem;
    library_info->setText(text);
}

namespace {

void set_library_item(QListWidgetItem* item, const LibraryEntry& entry) {
    item->setText(library_entry_text(entry));
    item->setToolTip(literal_tooltip(entry.path));
    item->setData(Qt::UserRole, QVariant::fromValue(entry));
    // A package whose manifest could not be read shows it before it is tried.
    item->setIcon(entry.error ? QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning) : QIcon());
}

}  // namespace

void MainWindow::update_report_library(std::vector<LibraryEntry> entries) {
    const QSignalBlocker blocker(library_list);
    const bool same_packages =
        !report_library.empty() &&
        std::equal(entries.begin(), entries.end(), report_library.begin(), report_library.end(),
                   [](const LibraryEntry& a, const LibraryEntry& b) { return a.path == b.path; });
    if (same_packages) {
        // Only what changed is touched: ticks, selection and scrolling stay.
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i] == report_library[i]) continue;
            set_library_item(library_list->item(static_cast<int>(i)), entries[i]);
        }
    } else {
        // The user's ticks and current entry outlive the new order.
        const std::optional<LibraryEntry> current = item_entry(library_list->currentItem());
        const int scrolled = library_list->verticalScrollBar()->value();
        library_list->setUpdatesEnabled(false);
        library_list->clear();
        for (const LibraryEntry& entry : entries) {
            auto* item = new QListWidgetItem();
            set_library_item(item, entry);
            item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setCheckState(compare_report_paths.contains(entry.path) ? Qt::Checked : Qt::Unchecked);
            library_list->addItem(item);
            if (current && current->path == entry.path) library_list->setCurrentItem(item);
        }
        if (entries.empty()) add_message_item(library_list, QStringLiteral("Brak plików .solpak w wybranym folderze."));
        library_list->verticalScrollBar()->setValue(scrolled);
        library_list->setUpdatesEnabled(true);
    }
    report_library = std::move(entries);
    // A ticked package that is gone is no longer part of the choice.
    QSet<QString> present;
    for (const LibraryEntry& e : report_library) {
        if (compare_report_paths.contains(e.path)) present.insert(e.path);
    }
    compare_report_paths = present;
    library_portfolio->update_sites();
    if (module_history) module_history->library_changed();
}

void MainWindow::library_item_check_changed(QListWidgetItem* item) {
    const std::optional<LibraryEntry> entry = item_entry(item);
    if (!entry || entry->path.isEmpty()) return;

    if (item->checkState() == Qt::Checked) {
        // The base site is that of the first ticked entry in list order.
        std::optional<QString> base_site;
        for (const LibraryEntry& other : report_library) {
            if (other.path != entry->path && compare_report_paths.contains(other.path)) {
                base_site = other.site_name.trimmed();
                break;
            }
        }
        const QString own_site = entry->site_name.trimmed();
        if (base_site && sites_differ(*base_site, own_site)) {
            untick_silently(library_list, item);
            show_box(this, QMessageBox::Information, kCompareTitle,
                     QStringLiteral("Do porównania zaznacz raporty tej samej lokalizacji.\n\nPierwszy obiekt: ") +
                         *base_site + QStringLiteral("\nTen raport: ") + own_site);
            return;
        }
        compare_report_paths.insert(entry->path);
    } else {
        compare_report_paths.remove(entry->path);
    }

    if (compare_report_paths.size() > 2) {
        compare_report_paths.remove(entry->path);
        untick_silently(library_list, item);
        show_box(this, QMessageBox::Information, kCompareTitle,
                 QStringLiteral("Do jednego porównania wybierz maksymalnie dwa raporty."));
    }
}

void MainWindow::open_library_item(QListWidgetItem* item) {
    const std::optional<LibraryEntry> entry = item_entry(item);
    if (!entry || entry->path.isEmpty()) return;
    load_report_path(entry->path);
}

void MainWindow::restore_library_on_startup() {
    if (!reports_folder_setting(app_config).isEmpty()) {
        refresh_report_library();  // also when the folder is gone: the list says so
        return;
    }
    library_info->setText(QStringLiteral("Folder raportów: nie wybrano"));
    const int answer =
        show_box(this, QMessageBox::Question, QStringLiteral("Biblioteka raportów"),
                 QStringLiteral("Czy chcesz teraz wskazać folder, w którym przechowywane są pliki .solpak?"),
                 QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes) choose_reports_folder();
}

void MainWindow::compare_selected_reports() {
    if (compare_report_paths.size() != 2) {
        show_box(this, QMessageBox::Information, kCompareTitle,
                 QStringLiteral("Zaznacz checkbox przy dokładnie dwóch raportach tej samej lokalizacji."));
        return;
    }
    // The entries in list order; with equal ordering texts the earlier one
    // in the list is taken as the older report.
    std::vector<LibraryEntry> chosen;
    for (const LibraryEntry& e : report_library) {
        if (!compare_report_paths.contains(e.path)) continue;
        if (std::any_of(chosen.begin(), chosen.end(), [&](const LibraryEntry& c) { return c.path == e.path; })) continue;
        chosen.push_back(e);
    }
    if (chosen.size() != 2) {
        show_box(this, QMessageBox::Warning, kCompareTitle,
                 QStringLiteral("Nie udało się odczytać danych zaznaczonych raportów."));
        return;
    }
    if (sites_differ(chosen[0].site_name, chosen[1].site_name)) {
        show_box(this, QMessageBox::Warning, QStringLiteral("Różne lokalizacje"),
                 QStringLiteral("Zaznaczone raporty pochodzą z różnych lokalizacji."));
        return;
    }
    const auto [older, newer] = order_reports(chosen[0], chosen[1]);

    std::unique_ptr<ReportCompareDialog> dialog;
    QString failure;
    try {
        const PackageDocuments older_docs = load_solpak_project(utf8_path(older.path.toStdString()));
        const PackageDocuments newer_docs = load_solpak_project(utf8_path(newer.path.toStdString()));
        const ComparisonResult result = compare_report_projects(older_docs.project, newer_docs.project);
        dialog = std::make_unique<ReportCompareDialog>(older, newer, result, this);
    } catch (const std::exception& e) {
        failure = QString::fromStdString(failure_text(e));
    } catch (...) {
        failure = QStringLiteral("Nieznany błąd porównania raportów.");
    }
    if (!dialog) {
        show_box(this, QMessageBox::Critical, QStringLiteral("Błąd porównania"), shortened_for_display(failure));
        return;
    }
    const QString newer_path = newer.path;
    connect(dialog.get(), &ReportCompareDialog::panelActivated, this,
            [this, newer_path](const QString& panel_id) { show_compared_panel(newer_path, panel_id); });
    dialog->exec();
}

void MainWindow::show_compared_panel(const QString& report_path, const QString& panel_id) {
    if (opened_report_path.isEmpty()) return;
    const QFileInfo open(opened_report_path);
    const QFileInfo compared(report_path);
    if (open.canonicalFilePath() != compared.canonicalFilePath() || open.canonicalFilePath().isEmpty()) return;
    const std::string id = panel_id.toStdString();
    try {
        for (const JsonPtr& panel : project_panels(project)) {
            if (panel_id_text(*panel) == id) {
                show_panel(panel);
                return;
            }
        }
    } catch (...) {
        // The open report's panels were read when it opened; nothing to show.
    }
}

}  // namespace heliodex
