#include "module_history_controls.h"

#include "library_portfolio.h"
#include "local_catalogue.h"
#include "main_window.h"
#include "map2d_view.h"
#include "model3d_view.h"
#include "panel_card.h"
#include "panel_history_section.h"
#include "panel_rules.h"
#include "qt_text.h"

#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include <cmath>

namespace heliodex {

namespace {

// The reading waits this long after an open: the new report is painted
// first, with both cores to itself.
constexpr int kStartDelayMs = 250;

const QString kReading = QStringLiteral("Trwa odczyt historii obiektu z biblioteki raportów…");
// The site has other inspections, none of which holds this module.
const QString kOnlyInThisInspection = QStringLiteral("Ten moduł nie występuje w innych inspekcjach tego obiektu.");

QColor priority_colour(int cls) {
    const std::string_view hex = cls >= 0 && cls < int(PRIORITY_COLORS.size()) ? PRIORITY_COLORS[size_t(cls)].second
                                                                                : UNKNOWN_PRIORITY_COLOR;
    return QColor::fromString(QLatin1StringView(hex.data(), qsizetype(hex.size())));
}

}  // namespace

ModuleHistoryControls::ModuleHistoryControls(MainWindow& window) : QObject(&window), window_(window) {
    setObjectName(QStringLiteral("moduleHistory"));
    indexer = new ModuleHistoryIndexer(this);
    connect(indexer, &ModuleHistoryIndexer::progress, this, &ModuleHistoryControls::show_progress);
    connect(indexer, &ModuleHistoryIndexer::finished, this, &ModuleHistoryControls::indexing_finished);
    progress_label = new QLabel;
    progress_label->setObjectName(QStringLiteral("historyProgress"));
    progress_label->setStyleSheet(QStringLiteral("color:#d9852f;"));
    progress_label->hide();
    window.statusBar()->addPermanentWidget(progress_label);
    start_timer_ = new QTimer(this);
    start_timer_->setSingleShot(true);
    start_timer_->setInterval(kStartDelayMs);
    connect(start_timer_, &QTimer::timeout, this, &ModuleHistoryControls::start_indexing);
    // The reading stops as the window closes, not only when it is destroyed.
    window.installEventFilter(this);
}

ModuleHistoryControls::~ModuleHistoryControls() = default;

bool ModuleHistoryControls::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Close) stop();
    return QObject::eventFilter(watched, event);
}

LocalCatalogue& ModuleHistoryControls::catalogue() {
    if (!catalogue_) {
        // The worker's connection checks the file's pages before it reads
        // anything; this one only reads what that one wrote, on the thread
        // that must never wait seconds for a check.
        LocalCatalogue::Options options;
        options.check_pages = false;
        catalogue_ = std::make_unique<LocalCatalogue>(LocalCatalogue::default_file(), options);
    }
    return *catalogue_;
}

bool ModuleHistoryControls::indexing() const { return indexer->running() || start_timer_->isActive(); }

bool ModuleHistoryControls::reading() const {
    // While the library is checked its list may still lack packages of the
    // site, which are then read once it ends.
    return !ready_ || indexing() || (window_.library_portfolio && window_.library_portfolio->checking());
}

double ModuleHistoryControls::worsened_threshold() const {
    const JsonValue* v = window_.app_config ? member(*window_.app_config, HISTORY_THRESHOLD_SETTING) : nullptr;
    const auto t = v ? numeric_reading(v) : std::nullopt;
    return t && std::isfinite(*t) && *t >= 0 ? *t : HISTORY_WORSENED_THRESHOLD;
}

QStringList ModuleHistoryControls::open_site_packages() const {
    return open_site_known_ ? site_packages(open_, window_.report_library) : QStringList{open_.path};
}

std::optional<QString> ModuleHistoryControls::open_site_name(const QString& path) const {
    // As the library read it, when the package is listed (the text is shared,
    // not copied).
    const QString absolute = QFileInfo(path).absoluteFilePath();
    for (const LibraryEntry& e : window_.report_library) {
        if (!e.error && QFileInfo(e.path).absoluteFilePath() == absolute) return e.site_name;
    }
    if (!window_.manifest) return QString();
    // A name longer than any site's stands for no site: the history is then
    // the open inspection's alone, and a hostile name is never copied.
    const JsonValue* v = member(*window_.manifest, "site_name");
    if (v && v->IsString() && v->GetStringLength() > LONGEST_SITE_NAME_BYTES) return std::nullopt;
    return qt_text(text_or(v, ""));
}

void ModuleHistoryControls::report_opened(const QString& path) {
    open_ = LibraryEntry{};
    open_.path = path;
    const std::optional<QString> site = open_site_name(path);
    open_.site_name = site.value_or(QString());
    open_site_known_ = site.has_value();
    classes_.clear();
    window_.map2d->set_history_classes({});
    window_.model3d->set_history_classes({});
    site_paths_ = open_site_packages();
    ready_ = false;
    site_inspections_ = 0;
    indexer->stop();
    start_timer_->start();
}

void ModuleHistoryControls::library_changed() {
    if (open_.path.isEmpty()) return;
    // A reading stopped by a change of folder starts again on the new list.
    if (open_site_packages() == site_paths_ && (ready_ || indexing())) {
        // The check that ended brought nothing new: a card that waited for it
        // shows what there is.
        if (reading_shown_ && !reading() && window_.selected_panel) panel_shown(window_.selected_panel);
        return;
    }
    if (start_timer_->isActive()) return;  // it reads the list when it starts
    start_indexing();
}

void ModuleHistoryControls::stop() {
    start_timer_->stop();
    indexer->stop();
    progress_label->hide();
}

void ModuleHistoryControls::start_indexing() {
    site_paths_ = open_site_packages();
    ready_ = false;
    indexer->start(LocalCatalogue::default_file(), site_paths_);
}

void ModuleHistoryControls::show_progress(int done, int total) {
    if (done >= total) {
        progress_label->hide();
        return;
    }
    progress_label->setText(QStringLiteral("Historia obiektu: %1 z %2 raportów").arg(done).arg(total));
    progress_label->show();
}

void ModuleHistoryControls::indexing_finished(const HistoryIndexing& result) {
    progress_label->setVisible(!result.problem.isEmpty());
    progress_label->setText(result.problem);
    ready_ = true;
    refresh_layer();
    if (window_.selected_panel) panel_shown(window_.selected_panel);
    emit history_ready();
}

void ModuleHistoryControls::refresh_layer() {
    LocalCatalogue& c = catalogue();
    const auto open = c.history_package(open_.path);
    const auto packages = c.history_packages();
    classes_.clear();
    site_inspections_ = 0;
    if (open && packages) {
        std::vector<HistoryPackage> site;
        for (const HistoryPackage& p : *packages) {
            if (!site_paths_.contains(p.path)) continue;
            site.push_back(p);
            if (!p.error) ++site_inspections_;
        }
        if (const auto previous = previous_inspection(site, *open)) {
            const auto before = c.history_panels(previous->path);
            const auto now = c.history_panels(open->path);
            if (before && now) {
                for (const auto& [id, cls] : history_classes(*before, *now, worsened_threshold())) classes_.insert(id, cls);
            }
        }
    }
    window_.map2d->set_history_classes(classes_);
    window_.model3d->set_history_classes(classes_);
}

PanelHistoryView ModuleHistoryControls::history_view(const QString& panel_id) {
    PanelHistoryView view;
    const auto entries = catalogue().module_history(panel_id);
    if (!entries) return view;
    const std::vector<ModuleHistoryRow> rows = module_history_rows(*entries, site_paths_, open_.path);
    for (const ModuleHistoryRow& r : rows) {
        view.rows.push_back({r.package.inspection_date, r.panel.priority, priority_colour(r.panel.priority_class),
                             r.panel.defect, r.panel.status, r.panel.dt_text, r.panel.dt, r.panel.tmax, r.open});
    }
    const HistoryWords words = history_words(rows);
    view.first_found = words.first_found;
    view.not_seen_since = words.not_seen_since;
    return view;
}

void ModuleHistoryControls::panel_shown(const JsonPtr& panel) {
    PanelHistorySection* section = window_.card->history;
    if (!panel || open_.path.isEmpty()) {
        section->hide();
        return;
    }
    const PanelHistoryView view = history_view(qt_text(panel_id_text(*panel)));
    reading_shown_ = false;
    if (view.rows.size() < 2 && reading()) {
        section->show_message(kReading);
        reading_shown_ = true;
        return;
    }
    if (view.rows.empty() && !catalogue().problem().isEmpty()) {
        section->show_message(catalogue().problem());
        return;
    }
    if (view.rows.size() < 2 && site_inspections_ > 1) {
        section->show_message(kOnlyInThisInspection);
        return;
    }
    section->show_history(view);
}

}  // namespace heliodex
