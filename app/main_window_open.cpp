// Opening a report package, the defect list and the selection of a panel.
#include "main_window.h"

#include "app_style.h"
#include "defect_list_item.h"
#include "defect_order.h"
#include "defect_search_bar.h"
#include "busy_cursor.h"
#include "errors.h"
#include "image_budget.h"
#include "map2d_view.h"
#include "map_fit.h"
#include "map_follow.h"
#include "open_progress.h"
#include "opened_report.h"
#include "model3d_view.h"
#include "panel_card.h"
#include "repair_log_controls.h"
#include "severity_controls.h"
#include "panel_rules.h"
#include "paths.h"
#include "status_text.h"
#include "module_history_controls.h"
#include "qt_text.h"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStatusBar>

#include <algorithm>
#include <deque>
#include <map>
#include <string_view>

namespace heliodex {

namespace {

// A failure box shows its text literally and shortened: the description may
// quote texts of the package.
void show_file_error(QWidget* parent, const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Błąd pliku"), qt_display_text(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

JsonPtr item_panel(const QListWidgetItem* item) {
    return item ? item->data(Qt::UserRole).value<JsonPtr>() : JsonPtr();
}

}  // namespace

void MainWindow::open_report() {
    const QString start = qt_text(text_or(member(*app_config, "reports_folder"), ""));
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Otwórz projekt klienta"), start,
                                                      QStringLiteral("Solpak (*.solpak);;ZIP (*.zip)"));
    if (path.isEmpty()) return;
    load_report_path(path);
}

// What an open replaces, set aside until the new report has taken its place.
struct MainWindow::ShownReport {
    std::unique_ptr<WorkingDir> temp_dir;
    std::optional<std::filesystem::path> base_dir;
    JsonDocPtr manifest;
    JsonDocPtr project;
    JsonPtr report_data;
    QString site_text;
    QPixmap logo;
    JsonPtr selected_panel;
};

void MainWindow::load_report_path(const QString& path) {
    // The report on screen keeps its working directory until the new one has
    // taken its place: a package that fails half-way must not leave the
    // panes pointing at files that are gone.
    std::optional<ShownReport> previous;
    ShownStage reached = ShownStage::Documents;
    bool failed = false;
    std::optional<std::string> failure;  // the text of the box, if any
    try {
        // A large package takes seconds; the pointer is back before any message box.
        BusyCursor busy;
        OpenProgress progress(this);
        opening_ = &progress;
        const auto open_ended = qScopeGuard([this] { opening_ = nullptr; });
        OpenReportResult opened = heliodex::open_report(path, progress);
        if (!opened.report) {
            // Nothing on screen has changed.
            if (!opened.cancelled) failure = std::move(opened.error);
            failed = true;
        } else {
            previous.emplace(ShownReport{std::move(temp_dir), base_dir, manifest, project, report_data,
                                         site_label->text(), logo->pixmap(), selected_panel});
            _show_report(std::move(*opened.report), path, progress, reached);
        }
    } catch (const OpenCancelled&) {
        // The user's own choice: the previous report stays as it was.
        failed = true;
    } catch (const std::exception& e) {
        failed = true;
        failure = failure_text(e);
    } catch (...) {
        failed = true;
        failure = "Nieznany błąd podczas otwierania pakietu.";
    }
    if (failed && previous) _restore_report(*previous, reached);
    if (failure) show_file_error(this, *failure);
}

QString MainWindow::opening_dir() const {
    return opening_ ? QString::fromStdString(path_to_utf8(opening_->working_dir())) : QString();
}

void MainWindow::_show_report(OpenedReport opened, const QString& path, OpenProgress& progress,
                              ShownStage& reached) {
    // From here the window holds the new documents (`reached` starts there).
    temp_dir = std::move(opened.temp_dir);
    base_dir = std::move(opened.base_dir);
    manifest = std::move(opened.manifest);
    project = std::move(opened.project);
    report_data = std::move(opened.report_data);
    // The settings learn the path before anything on screen changes.
    remember_opened_report(path);

    // Header.
    reached = ShownStage::Header;
    site_label->setText(qt_display_text(text_or(member(*manifest, "site_name"), "Projekt PV")));
    const JsonValue* logo_path = member(*manifest, "logo");
    if (!is_empty(logo_path)) {
        const auto file = resolve_in_workdir(*base_dir, display_text(logo_path));
        if (file && image_within_decode_budget(*file, 0, 0)) {
            QPixmap image(QString::fromStdString(path_to_utf8(*file)));
            if (!image.isNull()) logo->setPixmap(fit_image(image, QSize(230, 90), devicePixelRatio()));
        }
    }

    // The views and the card.
    progress.preparing_views();
    reached = ShownStage::Map;
    map2d->load(*base_dir, manifest, project);
    map_fit->loaded();
    reached = ShownStage::Model;
    model3d->load(project, base_dir, manifest);
    // The classes of the new report, before the layer colours the views.
    severity_controls->report_opened();
    change_layer_mode(layer_mode->currentText());
    map2d->set_defects_only(defects_only->isChecked());
    reached = ShownStage::Card;
    card->set_base_dir(base_dir);
    repair_log->report_opened(path);

    // Defect list, first defect, report sections, status bar.
    fill_defect_list();
    if (list->count() > 0) show_panel(item_panel(list->item(0)));
    update_report_text_navigation();
    status_text->set_text(QStringLiteral("Otwarty raport: ") + QFileInfo(path).fileName());
    opened_report_path = path;
    module_history->report_opened(path);
}

void MainWindow::_restore_report(ShownReport& previous, ShownStage reached) {
    // Nothing on screen had a working directory before the first open: the
    // panes keep what the failed open gave them, and its files with them.
    if (reached >= ShownStage::Map && !previous.base_dir) return;
    temp_dir = std::move(previous.temp_dir);  // the failed open's directory goes
    base_dir = previous.base_dir;
    manifest = previous.manifest;
    project = previous.project;
    report_data = previous.report_data;
    if (reached < ShownStage::Header) return;
    site_label->setText(previous.site_text);
    logo->setPixmap(previous.logo);
    if (reached < ShownStage::Map) return;
    try {
        // The panes that took part of the failed package read the previous
        // one again, as its open left them.
        map2d->load(*base_dir, manifest, project);
        map_fit->loaded();
        if (reached >= ShownStage::Model) model3d->load(project, base_dir, manifest);
        severity_controls->report_opened();
        change_layer_mode(layer_mode->currentText());
        map2d->set_defects_only(defects_only->isChecked());
        if (reached >= ShownStage::Card) {
            card->set_base_dir(base_dir);
            repair_log->report_opened(opened_report_path);
            fill_defect_list();
        }
        if (previous.selected_panel) show_panel(previous.selected_panel);
    } catch (...) {
        // The previous report opened from these very documents; a pane that
        // fails on them now keeps what it shows.
    }
}

void MainWindow::fill_defect_list() {
    list->clear();
    defect_list_rows.clear();
    // A row's texts are viewed in the document where they are texts, and
    // written out (into `written`) where they are other values.
    struct Row {
        std::string_view priority;
        std::string_view id;
        JsonPtr panel;
        const JsonValue* priority_value;
        const JsonValue* id_value;
        std::size_t priority_rank = 0;  // the place of `priority` among the report's priority texts
        int priority_class = -1;        // for the "most urgent first" order
    };
    std::deque<std::string> written;
    auto text_of = [&written](const JsonValue* v) -> std::string_view {
        if (v && v->IsString()) return {v->GetString(), v->GetStringLength()};
        return written.emplace_back(display_text(v));
    };
    std::vector<Row> rows;
    // The map has just tested the panels it outlines: a map loaded with this
    // very document holds its panels and gives its answers, and the other
    // panels are tested here.
    const bool map_has_them = project && map2d->_project.get() == static_cast<const JsonValue*>(project.get());
    std::vector<JsonPtr> own_panels;
    if (!map_has_them) own_panels = project_panels(project);
    const std::vector<JsonPtr>& panels = map_has_them ? map2d->_panels : own_panels;
    static const std::vector<signed char> none;
    const std::vector<signed char>& tested = map_has_them ? map2d->defect_flags() : none;
    for (size_t i = 0; i < panels.size(); ++i) {
        const JsonPtr& panel = panels[i];
        const bool defect = i < tested.size() && tested[i] >= 0 ? tested[i] == 1 : is_defect(*panel);
        if (!defect) continue;
        const JsonValue* priority = member(panel, "priority");
        const JsonValue* id = member(panel, "panel_id");
        rows.push_back({text_of(priority), text_of(id), panel, priority, id});
    }
    // Rows go by priority text, then panel id, in code-point order (the byte
    // order of UTF-8 texts). A report has a handful of priority texts: each
    // is ranked once, and rows compare ranks.
    std::map<std::string_view, std::size_t> ranks;
    for (const Row& row : rows) ranks.emplace(row.priority, 0);
    std::size_t next_rank = 0;
    for (auto& [text, rank] : ranks) rank = next_rank++;
    for (Row& row : rows) row.priority_rank = ranks.find(row.priority)->second;
    if (most_urgent_first) {
        std::map<std::string_view, int> classes;
        for (Row& row : rows) {
            auto known = classes.find(row.priority);
            if (known == classes.end()) known = classes.emplace(row.priority, priority_class(row.priority_value)).first;
            row.priority_class = known->second;
        }
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return more_urgent({a.priority_class, a.id}, {b.priority_class, b.id});
        });
    } else {
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            if (a.priority_rank != b.priority_rank) return a.priority_rank < b.priority_rank;
            return a.id < b.id;
        });
    }
    std::vector<JsonPtr> records;
    records.reserve(rows.size());
    defect_list_rows.reserve(rows.size());
    // Six colours in all: each made once.
    std::map<const char*, QColor> colours;
    for (const Row& row : rows) {
        defect_list_rows.insert_id(row.id_value, list->count() + 1, /*replace=*/false);
        const std::string_view colour = priority_color(row.priority_value);
        auto known = colours.find(colour.data());
        if (known == colours.end()) {
            known = colours.emplace(colour.data(), QColor(QString::fromLatin1(colour.data(), 7))).first;
        }
        list->addItem(new DefectListItem(row.panel, known->second));
        records.push_back(row.panel);
    }
    defect_search->refresh(std::move(records));
    repair_log->mark_defect_list();
}

void MainWindow::list_moved(QListWidgetItem* item) {
    // The mouse selects through the click; the keys move the current entry.
    if (QApplication::mouseButtons() != Qt::NoButton) return;
    list_clicked(item);
}

void MainWindow::list_clicked(QListWidgetItem* item) {
    const JsonPtr panel = item_panel(item);
    if (!is_empty(panel)) show_panel(panel);
}

void MainWindow::show_panel(const JsonPtr& panel) {
    selected_panel = panel;
    card->show_panel(panel);
    module_history->panel_shown(panel);
    repair_log->panel_shown(panel);
    const QString id = panel ? qt_text(panel_id_text(*panel)) : QString();
    map2d->set_selected_panel(id);
    // A zoomed map follows the selection: its outline is panned into view.
    bring_panel_into_view(*map2d, id);
    model3d->set_selected_panel(id);
    try {
        // The list follows the selection: its entry, or none when the panel
        // has no entry (a highlight left on another panel would mislead).
        // Making an entry current is no click, so it selects nothing again.
        const QSignalBlocker quiet(list);
        QListWidgetItem* current = nullptr;
        const int row = panel ? defect_list_rows.value(id) - 1 : -1;
        if (row >= 0 && row < list->count()) {
            const JsonPtr entry = item_panel(list->item(row));
            if (entry && entry->IsObject() && qt_text(panel_id_text(*entry)) == id) current = list->item(row);
        }
        list->setCurrentItem(current);
        if (!current) list->clearSelection();
        list->viewport()->update();
    } catch (...) {
        // Moving the current entry is decoration.
    }
}

}  // namespace heliodex
