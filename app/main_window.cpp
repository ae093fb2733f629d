/*
 * Builds the main window and wires its controls to the methods that act on them. The constructor
 * makes the header, three panes, status text and menus, then the helper objects that take the
 * window itself, then the signal connections, and last restores the report library. The build
 * methods leave their widgets in member pointers, which the connections and helpers rely on, so
 * this order matters. The two remaining methods show the about box and put an opened package at
 * the head of the stored list of recent ones.
 */
#include "main_window.h"

#include "library_portfolio.h"
#include "local_catalogue.h"

#include "app_style.h"
#include "flow_layout.h"
#include "defect_search_bar.h"
#include "elided_label.h"
#include "empty_filter_notice.h"
#include "export_actions.h"
#include "layer_legend.h"
#include "library_split.h"
#include "main_window_shortcuts.h"
#include "map2d_view.h"
#include "map_fit.h"
#include "map_label_controls.h"
#include "model3d_view.h"
#include "panel_card.h"
#include "settings.h"
#include "repair_log_controls.h"
#include "severity_controls.h"
#include "severity_qt.h"
#include "status_text.h"
#include "module_history_controls.h"
#include "summary_controls.h"
#include "vivid_overlays.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

#include <initializer_list>

namespace heliodex {

namespace {

const char* const kTitleStyle = "font-size:15px;font-weight:700;color:#f1f5f8;";
const char* const kViewStyle = "background:#111d27;border:1px solid #2d4050;border-radius:9px;";

// The label is UTF-8 text for the button. The key is plain Latin-1: it files the button in
// report_text_buttons and is what show_report_text_section receives on a click.
struct SectionButton {
    const char* label;
    const char* key;
};
// The order here is the order on screen. report_text_buttons is a std::map and so runs through the
// same buttons sorted by key.
constexpr SectionButton kSectionButtons[] = {
    {"Dane badania", "inspection"}, {"Metodyka", "methodology"}, {"Podsumowanie", "summary"},
    {"Zalecenia", "recommendations"}, {"Wnioski", "conclusions"},
};

// Controls that belong together (a label and its box, the label layers, the
// camera buttons) stay together on one line of the controls row. The group
// is placed first and its controls are created in it (group(row)), so that
// none of them is moved, and restyled, afterwards.
QHBoxLayout* control_group(QWidget* parent, FlowLayout* controls) {
    auto* group = new QWidget(parent);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    controls->addWidget(group);
    return row;
}

// Works because control_group makes the row directly on the group widget, which parentWidget()
// then returns.
QWidget* group(const QHBoxLayout* row) { return row->parentWidget(); }

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(app_title());
    // Never larger than the screen can show, whatever its size and scale.
    const QSize room = screen() ? screen()->availableGeometry().size() : QSize(1500, 900);
    // boundedTo takes the smaller of each dimension. With 1366 by 728 available the window opens
    // at 1366 by 728, and its minimum stays 1180 by 720; on a screen of 1024 by 700 both become
    // 1024 by 700.
    resize(QSize(1500, 900).boundedTo(room));
    setMinimumSize(QSize(1180, 720).boundedTo(room));
    const QIcon icon = app_icon();
    if (!icon.isNull()) setWindowIcon(icon);

    // The three documents start as empty objects instead of null pointers, so code that looks up a
    // member before a report is open finds none and needn't test the pointer.
    manifest = make_empty_object();
    project = make_empty_object();
    report_data = make_empty_object();
    // This document stays in memory for the life of the window; remember_opened_report changes it
    // and saves it whole.
    app_config = load_app_config();

    // Each pane is created in the widget it stays in: a built subtree moved
    // under a new parent is restyled again, all of it (the application's
    // style sheet), which was a good part of the start-up.
    auto* central = new QWidget(this);
    auto* root = new QVBoxLayout(central);
    build_header(root);
    auto* splitter = new QSplitter(Qt::Horizontal, central);
    splitter->addWidget(build_left_pane(splitter));
    splitter->addWidget(build_middle_pane(splitter));
    card = new PanelCard(splitter);
    splitter->addWidget(card);
    // The card is never narrower than the smallest box its images are scaled
    // into (240 px inside a 42 px margin), beside its vertical scroll bar; no
    // pane can be dragged away entirely.
    card->setMinimumWidth(240 + 42 + card->verticalScrollBar()->sizeHint().width());
    splitter->setChildrenCollapsible(false);
    // These are weights more than pixels. They add up to 1530, and QSplitter spreads the
    // difference from its real width over the panes, within their minimum sizes.
    splitter->setSizes({250, 760, 520});
    root->addWidget(splitter, 1);
    setCentralWidget(central);

    status_text = new StatusText(statusBar());
    status_text->set_text(QStringLiteral("Gotowy — wybierz Otwórz raport i wskaż plik .solpak"));
    build_menus();
    // The helpers get the whole window, so they are made once the panes, status text and menus
    // exist. The catalogue is handed over with its ownership.
    library_portfolio = new LibraryPortfolio(*this, std::make_unique<LocalCatalogue>(LocalCatalogue::default_file()));
    module_history = new ModuleHistoryControls(*this);

    // Every widget has its items and initial state; now the handlers.
    connect(open_btn, &QPushButton::clicked, this, [this] { open_report(); });
    connect(folder_btn, &QPushButton::clicked, this, [this] { choose_reports_folder(); });
    for (const auto& [key, button] : report_text_buttons) {
        // A lambda can't portably capture a structured binding before C++20, so the key is copied
        // into a plain variable; each connection then holds its own copy.
        const QString section = key;
        connect(button, &QPushButton::clicked, this, [this, section] { show_report_text_section(section); });
    }
    connect(library_list, &QListWidget::itemDoubleClicked, this, &MainWindow::open_library_item);
    connect(library_list, &QListWidget::itemChanged, this, &MainWindow::library_item_check_changed);
    connect(compare_btn, &QPushButton::clicked, this, [this] { compare_selected_reports(); });
    connect(refresh_btn, &QPushButton::clicked, this, [this] { refresh_report_library(); });
    // Both list signals are needed. A click on the entry that is already current sends only
    // itemClicked, while the keyboard moves the current entry without a click.
    connect(list, &QListWidget::itemClicked, this, &MainWindow::list_clicked);
    // The signal also brings the previous entry, which the lambda drops. The item is null when the
    // list is left without a current entry, so list_moved has to expect that.
    connect(list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) { list_moved(item); });
    connect(view_mode, &QComboBox::currentTextChanged, this, &MainWindow::change_view);
    connect(layer_mode, &QComboBox::currentTextChanged, this, &MainWindow::change_layer_mode);
    connect(defects_only, &QCheckBox::stateChanged, this, &MainWindow::change_defect_filter);
    // build_middle_pane ticks these boxes before it creates map2d. Connected at that point, each
    // tick would have run the handler while the map pointer was still null.
    for (QCheckBox* box : {labels_tables, labels_rows, labels_panels}) {
        connect(box, &QCheckBox::stateChanged, this, &MainWindow::change_label_visibility);
    }
    connect(fit_btn, &QPushButton::clicked, this, [this] { fit_current_view(); });
    connect(reset3d_btn, &QPushButton::clicked, this, [this] { reset_3d_view(); });
    connect(focus3d_btn, &QPushButton::clicked, this, [this] { focus_selected_panel_3d(); });
    connect(map2d, &Map2DView::panelClicked, this, &MainWindow::show_panel);
    connect(model3d, &Model3DView::panelClicked, this, &MainWindow::show_panel);
    // The repair log follows the window's own handlers of the map's controls.
    repair_log = new RepairLogControls(*this);

    // Comes last, so that filling the library finds its list, handlers and catalogue in place.
    restore_library_on_startup();
}

MainWindow::~MainWindow() = default;

// Lays out one row: the logo, the site name with all the spare width, and a column with the two
// file buttons above the section buttons. Only the widgets are made here; the constructor connects
// them later.
void MainWindow::build_header(QVBoxLayout* root) {
    // root was made on the central widget, so its parentWidget() is the place where the header
    // stays, and nothing is moved to a new parent.
    auto* top = new QFrame(root->parentWidget());
    top->setObjectName("topCard");
    // The object name in the selector keeps the border and background to this frame. Without it
    // they would pass down to the children, and a bare QFrame selector would still match the
    // labels, since QLabel is a QFrame.
    top->setStyleSheet("QFrame#topCard{background:#121f2a;border:1px solid #2d4050;border-radius:14px;}");
    auto* top_layout = new QVBoxLayout(top);
    top_layout->setContentsMargins(16, 10, 16, 10);
    top_layout->setSpacing(8);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    top_layout->addLayout(row);

    logo = new QLabel(top);
    QPixmap own_logo(beside_program("logo.png"));
    // A missing or unreadable logo file gives a null pixmap; the label then stays empty. The
    // device pixel ratio goes along so that the image can be scaled for the screen it is shown on.
    if (!own_logo.isNull()) logo->setPixmap(fit_image(own_logo, QSize(230, 90), devicePixelRatio()));
    row->addWidget(logo);

    site_label = new ElidedLabel(QStringLiteral("Otwórz plik .solpak"), top);
    site_label->setTextFormat(Qt::PlainText);  // the site name from a package is shown as written
    site_label->setStyleSheet("font-size:24px;font-weight:700;color:#f1f5f8;");
    // A long site name gives way to the header buttons instead of pushing
    // them out of the window: it ends in "…", whole in its tooltip.
    site_label->setMinimumWidth(1);
    row->addWidget(site_label, 1);

    auto* column = new QVBoxLayout();
    column->setSpacing(7);
    auto* actions = new QHBoxLayout();
    actions->setSpacing(7);
    // The stretch comes before the buttons and so pushes them to the right edge; the section row
    // below does the same.
    actions->addStretch();
    open_btn = new QPushButton(QStringLiteral("Otwórz raport"), top);
    open_btn->setStyleSheet(
        "QPushButton{background:#d9822b;color:white;border:none;border-radius:9px;padding:10px 16px;font-weight:700;}"
        "QPushButton:hover{background:#e48e38;}QPushButton:pressed{background:#bd6c20;}");
    folder_btn = new QPushButton(QStringLiteral("Folder raportów"), top);
    actions->addWidget(open_btn);
    actions->addWidget(folder_btn);
    column->addLayout(actions);

    report_text_nav = new QHBoxLayout();
    report_text_nav->setSpacing(6);
    report_text_nav->addStretch();
    for (const SectionButton& b : kSectionButtons) {
        auto* button = new QPushButton(QString::fromUtf8(b.label), top);
        button->setObjectName("reportNavButton");
        // No report is open yet, so there is no section text to show.
        button->setEnabled(false);
        button->setToolTip(QStringLiteral("Otwórz treść odpowiedniej sekcji raportu PDF"));
        report_text_nav->addWidget(button);
        report_text_buttons[QString::fromLatin1(b.key)] = button;
    }
    column->addLayout(report_text_nav);
    row->addLayout(column);
    root->addWidget(top);
}

// Builds the library and defect sections as children of the split from the start, fills them, and
// only then hands them to set_sections. The parent passed in is the window's splitter, where the
// pane stays.
QWidget* MainWindow::build_left_pane(QWidget* parent) {
    auto* left = new QFrame(parent);
    left->setObjectName("leftPanel");
    left->setStyleSheet("QFrame#leftPanel{background:#111d27;border:1px solid #2d4050;border-radius:12px;}");
    auto* layout = new QVBoxLayout(left);
    layout->setContentsMargins(12, 12, 12, 12);

    // The library above, the defects below, sharing the pane's height (see
    // LibrarySplit): the library's title, hint, folder and list fold away
    // together; its buttons stay with the defects.
    library_split = new LibrarySplit(left);
    layout->addWidget(library_split);
    auto* library = new QWidget(library_split);
    library->setObjectName("librarySection");
    auto* library_layout = new QVBoxLayout(library);
    library_layout->setContentsMargins(0, 0, 0, 0);
    // Made after the library section on purpose: LibrarySplit addresses its sections by index,
    // with 0 the library and 1 the defects.
    auto* defects = new QWidget(library_split);
    defects->setObjectName("defectSection");
    auto* defects_layout = new QVBoxLayout(defects);
    defects_layout->setContentsMargins(0, 0, 0, 0);

    auto* title = new QLabel(QStringLiteral("Biblioteka raportów"), library);
    title->setStyleSheet(kTitleStyle);
    library_layout->addWidget(title);
    auto* hint = new QLabel(QStringLiteral("Zaznacz checkbox przy dwóch raportach tej samej lokalizacji."), library);
    hint->setWordWrap(true);
    hint->setStyleSheet("color:#a7b6c2;font-size:10px;padding-bottom:3px;");
    library_layout->addWidget(hint);
    library_info = new QLabel(QStringLiteral("Folder raportów: nie wybrano"), library);
    library_info->setWordWrap(true);
    library_info->setStyleSheet("color:#8fa0ae;font-size:10px;");
    library_layout->addWidget(library_info);
    library_list = new QListWidget(library);
    library_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // This floor becomes part of the section's minimum size hint, and so of the height below which
    // LibrarySplit folds the library. Raising it makes the library fold in taller windows.
    library_list->setMinimumHeight(210);
    // Long names wrap inside the narrow pane instead of growing a scroll bar.
    library_list->setWordWrap(true);
    library_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The tick boxes of the entries look like the window's other check boxes;
    // the toolkit's own indicator is nearly invisible on the dark list.
    library_list->setStyleSheet(
        "QListWidget::indicator{width:16px;height:16px;border:2px solid #6f8799;border-radius:4px;background:#0b151d;}"
        "QListWidget::indicator:hover{border-color:#d9852f;}"
        "QListWidget::indicator:checked{background:#d9852f;border-color:#f0a45a;}");
    library_layout->addWidget(library_list, 1);

    auto* buttons = new QHBoxLayout();
    // The parent is the defects section although the buttons act on the library, which keeps them
    // on screen while the library is folded.
    compare_btn = new QPushButton(QStringLiteral("Porównaj raporty"), defects);
    refresh_btn = new QPushButton(QStringLiteral("Odśwież"), defects);
    buttons->addWidget(compare_btn);
    buttons->addWidget(refresh_btn);
    defects_layout->addLayout(buttons);

    auto* line = new QFrame(defects);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet("color:#2c3d4a;");
    defects_layout->addWidget(line);

    defect_search = new DefectSearchBar(defects);
    defects_layout->addWidget(defect_search);
    auto* defects_title = new QLabel(QStringLiteral("Uszkodzone panele"), defects);
    defects_title->setStyleSheet(kTitleStyle);
    defects_layout->addWidget(defects_title);
    list = new QListWidget(defects);
    list->setWordWrap(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    defects_layout->addWidget(list, 1);
    // The bar stands above the title and the list and is made before them, so it gets both here,
    // once they exist.
    defect_search->attach(list, defects_title);
    new EmptyFilterNotice(list, defect_search);

    // Has to follow the creation of the list: set_sections measures its rows and starts to watch
    // it for style changes at once.
    library_split->set_sections(library, defects, list);
    return left;
}

// Builds the row of controls and, below it, a stack that shows either the map or the 3D model.
// Initial states are set by hand and have to agree with each other, because no handler is
// connected yet to bring them in line.
QWidget* MainWindow::build_middle_pane(QWidget* parent) {
    auto* middle = new QFrame(parent);
    middle->setObjectName("middlePanel");
    middle->setStyleSheet("QFrame#middlePanel{background:#111d27;border:1px solid #2d4050;border-radius:12px;}");
    auto* layout = new QVBoxLayout(middle);
    layout->setContentsMargins(12, 12, 12, 12);

    // The controls continue on a second line when the pane is narrow, so
    // that they never make the pane wider than the splitter gives it.
    auto* controls = new FlowLayout(nullptr, 12, 6);
    QHBoxLayout* view_row = control_group(middle, controls);
    view_row->addWidget(new QLabel(QStringLiteral("Widok:"), group(view_row)));
    view_mode = new QComboBox(group(view_row));
    // The texts double as values: currentTextChanged passes the chosen text to change_view, as it
    // does for the layers to change_layer_mode. A changed wording here has to be matched there.
    view_mode->addItems({QStringLiteral("Mapa 2D"), QStringLiteral("Model 3D")});
    view_mode->setCurrentText(QStringLiteral("Mapa 2D"));
    view_row->addWidget(view_mode);
    QHBoxLayout* layer_row = control_group(middle, controls);
    layer_row->addWidget(new QLabel(QStringLiteral("Warstwa:"), group(layer_row)));
    layer_mode = new QComboBox(group(layer_row));
    layer_mode->addItems({QStringLiteral("IR + obrysy"), QStringLiteral("P0–P4"), QStringLiteral("Defekty"),
                          QStringLiteral("Serwis"), QStringLiteral("Termika")});
    // The class layer comes after the five layers of the report itself.
    layer_mode->addItem(severity_layer_mode());
    layer_mode->addItem(history_layer_mode());
    // A box that can't be edited selects the entry with exactly this text and ignores a text it
    // doesn't hold, so this has to be spelled like the item above.
    layer_mode->setCurrentText(QStringLiteral("IR + obrysy"));
    layer_row->addWidget(layer_mode);
    defects_only = new QCheckBox(QStringLiteral("Tylko usterki"), middle);
    controls->addWidget(defects_only);
    QHBoxLayout* labels_row = control_group(middle, controls);
    labels_tables = new QCheckBox(QStringLiteral("Stoły"), group(labels_row));
    labels_rows = new QCheckBox(QStringLiteral("Rzędy"), group(labels_row));
    labels_panels = new QCheckBox(QStringLiteral("Panele"), group(labels_row));
    for (QCheckBox* box : {labels_tables, labels_rows, labels_panels}) {
        box->setChecked(true);
        labels_row->addWidget(box);
    }
    QHBoxLayout* camera_row = control_group(middle, controls);
    fit_btn = new QPushButton(QStringLiteral("Dopasuj"), group(camera_row));
    reset3d_btn = new QPushButton(QStringLiteral("Reset 3D"), group(camera_row));
    reset3d_btn->setToolTip(QStringLiteral("Przywróć domyślny obrót, zoom i przesunięcie modelu 3D"));
    // The window opens on the 2D map, so the two 3D buttons start hidden. An explicitly hidden
    // widget stays hidden when its parent is shown, and adding it to the row doesn't change that.
    reset3d_btn->setVisible(false);
    focus3d_btn = new QPushButton(QStringLiteral("Panel 3D"), group(camera_row));
    focus3d_btn->setToolTip(QStringLiteral("Wycentruj widok 3D na aktualnie wybranym panelu"));
    focus3d_btn->setVisible(false);
    for (QPushButton* button : {fit_btn, reset3d_btn, focus3d_btn}) camera_row->addWidget(button);
    layout->addLayout(controls);

    stack = new QStackedWidget(middle);
    map2d = new Map2DView(stack);
    model3d = new Model3DView(stack);
    map2d->setStyleSheet(kViewStyle);
    model3d->setStyleSheet(kViewStyle);
    // Takes the map view, so it can only be made after it.
    map_fit = new MapFit(map2d);
    stack->addWidget(map2d);
    stack->addWidget(model3d);
    // Page 0 is the map, in step with the initial text of view_mode; the pages count in the order
    // they were added.
    stack->setCurrentIndex(0);
    layout->addWidget(stack, 1);
    return middle;
}

// Entries appear in the order of the calls, those of the install functions included, and several
// do the same as a button by calling the same method. Runs after the panes are built, since the
// install functions receive the window and may need its widgets.
void MainWindow::build_menus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("Plik"));
    connect(file->addAction(QStringLiteral("Otwórz .solpak")), &QAction::triggered, this, [this] { open_report(); });
    connect(file->addAction(QStringLiteral("Wybierz folder raportów...")), &QAction::triggered, this,
            [this] { choose_reports_folder(); });
    connect(file->addAction(QStringLiteral("Odśwież bibliotekę")), &QAction::triggered, this,
            [this] { refresh_report_library(); });
    install_export_actions(*this, file);
    QMenu* view = menuBar()->addMenu(QStringLiteral("Widok"));
    // Each function adds to the view menu and returns its control object, kept in a member for the
    // window's other methods.
    legends = install_layer_legends(*this, view);
    map_label_controls = install_map_label_controls(*this, view);
    vivid_overlays = install_vivid_overlays(*this, view);
    severity_controls = install_severity_controls(*this, view);
    summary_controls = install_summary_controls(*this, view);
    QMenu* cycles = menuBar()->addMenu(QStringLiteral("Inspekcje cykliczne"));
    connect(cycles->addAction(QStringLiteral("Porównaj zaznaczone raporty")), &QAction::triggered, this,
            [this] { compare_selected_reports(); });
    QMenu* help = menuBar()->addMenu(QStringLiteral("Pomoc"));
    connect(help->addAction(QStringLiteral("O programie")), &QAction::triggered, this,
            [this] { show_about_dialog(); });
    // Shortcuts, the recent packages, the filters menu: among the entries above.
    new DesktopMenus(*this);
}

// Shows a modal box: exec() returns only when it is closed, and the box, a local object, goes away
// with the method.
void MainWindow::show_about_dialog() {
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("O programie — Heliodex"));
    box.setIcon(QMessageBox::Information);
    QPixmap own_logo(beside_program("logo.png"));
    // Replaces the information icon set above; without a logo file that icon remains.
    if (!own_logo.isNull()) box.setIconPixmap(fit_image(own_logo, QSize(250, 110), devicePixelRatio()));
    box.setTextFormat(Qt::RichText);
    // The version is written out by hand in this text and isn't taken from app_title(), so a
    // change of version has to be made here as well.
    box.setText(QStringLiteral("<b>Heliodex 1.4.4</b><br>Aplikacja klienta końcowego do przeglądania wyników inspekcji "
                               "termowizyjnej farm PV."));
    box.setInformativeText(QStringLiteral(
        "<b>Funkcje:</b><br>• otwieranie pojedynczego pliku .solpak<br>• widok 2D mapy farmy<br>• widok 3D i warstwy "
        "P0–P4 / Defekty / Serwis / Termika<br>• kliknięcie uszkodzonego panelu i otwarcie jego karty<br>• Tmin, Tavg, "
        "Tmax, Tref i ΔT dla paneli z defektem<br>• interaktywne okna sekcji raportu PDF<br>• status, priorytet, "
        "komentarz i analiza termiczna<br>• praca offline po wczytaniu raportu"
        "<br><br><b>ZELTRAK</b><br>E-mail: kontakt@zeltrak.pl<br>Tel.: +48 22 100 20 30<br>WWW: www.zeltrak.pl"));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

// Puts the path at the front of the stored list and lets the others follow in their old order.
// Opening b with a, b, c stored gives b, a, c. A path new to a full list of 30 pushes out the last
// one.
void MainWindow::remember_opened_report(const QString& path) {
    const QString native = native_path(path);
    // The new values become part of the configuration document, so they have to be allocated from
    // that document's own allocator.
    auto& a = app_config->GetAllocator();
    const std::string native_utf8 = native.toStdString();
    JsonValue recent(rapidjson::kArrayType);
    // Passing the allocator makes rapidjson copy the characters. Without it the value would point
    // into native_utf8, which ends with this method.
    recent.PushBack(JsonValue(native_utf8.c_str(), static_cast<rapidjson::SizeType>(native_utf8.size()), a), a);
    const JsonValue* stored = member(*app_config, "recent_reports");
    // A missing entry, or one that isn't an array, counts as an empty list, and the result holds
    // just the new path.
    if (stored && stored->IsArray()) {
        for (const auto& e : stored->GetArray()) {
            // The new path is counted already, so at most 29 older entries are kept.
            if (recent.Size() >= 30) break;
            // Skips the older mention of this path, so that it isn't listed twice. The comparison
            // is byte for byte: paths that differ only in letter case stay separate entries. An
            // entry that isn't a string is carried over as it is.
            if (e.IsString() && std::string_view(e.GetString(), e.GetStringLength()) == native_utf8) continue;
            // A deep copy, since the old array still belongs to the document and is replaced as a
            // whole below.
            recent.PushBack(JsonValue(e, a), a);
        }
    }
    // stored points into the document, so it mustn't be used once this call has replaced the
    // setting.
    put_setting(*app_config, "recent_reports", std::move(recent));
    put_setting(*app_config, "last_report", native_utf8);
    // Saved once, after both settings are in place, so the file gets the list and the last report
    // together.
    save_app_config(*app_config);
}

}  // namespace heliodex
