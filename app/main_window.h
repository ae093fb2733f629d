// The main window: header, library and defect list, the map and 3D views,
// the panel card, menus and status bar; and the coordination between them.
#pragma once

#include "json.h"
#include "panel_id_table.h"
#include "library_entry.h"
#include "opened_report.h"
#include "working_dir.h"

#include <QMainWindow>
#include <QSet>
#include <QString>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace heliodex {

class DefectSearchBar;
class LayerLegends;
class LibraryPortfolio;
class SeverityControls;
class SummaryControls;
class LibrarySplit;
class VividOverlays;
class Map2DView;
class MapFit;
class MapLabelControls;
class OpenProgress;
class ModuleHistoryControls;
class Model3DView;
class PanelCard;
class RepairLogControls;
class StatusText;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Opening a report and selecting a panel.
    void open_report();
    void load_report_path(const QString& path);
    // The working directory of the open under way, while it runs (empty
    // otherwise).
    QString opening_dir() const;
    void list_clicked(QListWidgetItem* item);
    // The defect list's current entry moved (arrow, Home/End, Page keys):
    // selects its panel as a click does.
    void list_moved(QListWidgetItem* item);
    void show_panel(const JsonPtr& panel);
    // Lists the defects most urgent first (P4 first, ids in natural order)
    // or in the ordinary order; the export and the work order follow the list.
    void set_most_urgent_first(bool on);

    // Settings and about box.
    void remember_opened_report(const QString& path);
    void show_about_dialog();

    // View controls.
    void change_view(const QString& value);
    void change_layer_mode(const QString& value);
    void change_defect_filter(int state);
    void change_label_visibility(int ignored = 0);
    void fit_current_view();
    void reset_3d_view();
    void focus_selected_panel_3d();

    // Report library and comparison.
    void choose_reports_folder();
    void refresh_report_library();
    void library_item_check_changed(QListWidgetItem* item);
    void open_library_item(QListWidgetItem* item);
    void restore_library_on_startup();
    // Puts `entries` in the library list, keeping the items of packages that
    // stay in place and the user's ticks and current entry.
    void update_report_library(std::vector<LibraryEntry> entries);
    // The folder line of the library pane, with the catalogue's problem if any.
    void show_library_info();
    void compare_selected_reports();
    // Shows the panel `panel_id` of the open report when the report at
    // `report_path` is the one open; otherwise nothing happens.
    void show_compared_panel(const QString& report_path, const QString& panel_id);

    // Report sections.
    void show_report_text_section(const QString& key);
    void update_report_text_navigation();
    QString _report_text_value(const QString& key, const QString& fallback = QString()) const;
    JsonPtr _report_section(const QString& name) const;
    static QString _html_escape(const JsonValue* value);
    static QString _paragraphs_html(const JsonValue* value);
    QString _inspection_report_html() const;
    QString _summary_report_html() const;

    // State (see the constructor for the initial values).
    std::unique_ptr<WorkingDir> temp_dir;
    std::optional<std::filesystem::path> base_dir;
    JsonDocPtr manifest;
    JsonDocPtr project;
    JsonPtr report_data;  // an own document, or the project's `report` object
    JsonDocPtr app_config;
    std::vector<LibraryEntry> report_library;
    QSet<QString> compare_report_paths;
    JsonPtr selected_panel;  // the record last given to show_panel
    QString opened_report_path;  // the package of the last open that succeeded
    bool most_urgent_first = false;  // the defect list's order (see set_most_urgent_first)

    // Header.
    QLabel* logo = nullptr;
    QLabel* site_label = nullptr;
    QHBoxLayout* report_text_nav = nullptr;
    std::map<QString, QPushButton*> report_text_buttons;
    QPushButton* open_btn = nullptr;
    QPushButton* folder_btn = nullptr;

    // Left pane.
    QLabel* library_info = nullptr;
    QListWidget* library_list = nullptr;
    QPushButton* compare_btn = nullptr;
    QPushButton* refresh_btn = nullptr;
    // The catalogue behind the library list, its check and the site selector.
    LibraryPortfolio* library_portfolio = nullptr;
    QListWidget* list = nullptr;
    DefectSearchBar* defect_search = nullptr;  // search and filters above the defect list
    LibrarySplit* library_split = nullptr;      // the library above, the defects below
    // The defect list's first entry of each panel id (its row + 1), as filled.
    PanelIdTable<int> defect_list_rows;

    // Middle pane.
    QComboBox* view_mode = nullptr;
    QComboBox* layer_mode = nullptr;
    QCheckBox* defects_only = nullptr;
    QCheckBox* labels_tables = nullptr;
    QCheckBox* labels_rows = nullptr;
    QCheckBox* labels_panels = nullptr;
    QPushButton* fit_btn = nullptr;
    QPushButton* reset3d_btn = nullptr;
    QPushButton* focus3d_btn = nullptr;
    QStackedWidget* stack = nullptr;
    Map2DView* map2d = nullptr;
    Model3DView* model3d = nullptr;
    MapFit* map_fit = nullptr;  // keeps the map fitted until the user moves it

    // Right pane.
    PanelCard* card = nullptr;

    // Status bar: the text about the open report, kept until the next open.
    StatusText* status_text = nullptr;

    // The colour legends over the views, and the severity classes ("Widok").
    LayerLegends* legends = nullptr;
    SeverityControls* severity_controls = nullptr;
    SummaryControls* summary_controls = nullptr;  // "Podsumowanie inspekcji"
    MapLabelControls* map_label_controls = nullptr;  // "Etykiety stałej wielkości"
    VividOverlays* vivid_overlays = nullptr;      // "Wyraźne nakładki 3D"
    ModuleHistoryControls* module_history = nullptr;  // the card's "Historia" and its layer
    RepairLogControls* repair_log = nullptr;       // the crew's log beside the package

private:
    struct ShownReport;
    // How far an open has put the new report on screen, in the order it goes.
    enum class ShownStage {
        Documents,  // the window holds the new documents and working directory
        Header,     // site name and logo
        Map,        // the map, the severity classes, layer and filter
        Model,      // the 3D model
        Card,       // the card, the repair log, the defect list and the rest
    };
    // Puts the opened report in place of the one shown, noting in `reached`
    // how far it got before a failure.
    void _show_report(OpenedReport opened, const QString& path, OpenProgress& progress, ShownStage& reached);
    // Puts back what a failed open replaced, as far as it `reached`.
    void _restore_report(ShownReport& previous, ShownStage reached);
    const OpenProgress* opening_ = nullptr;  // the progress of the open under way

    void build_header(QVBoxLayout* root);
    QWidget* build_left_pane(QWidget* parent);
    QWidget* build_middle_pane(QWidget* parent);
    void build_menus();
    void fill_defect_list();
};

}  // namespace heliodex
