/*
 * Fills the window's report list in two steps and filters it by site. show_folder() puts the
 * catalogued listing on screen and hands the same packages to the check runner, whose progress and
 * result come back through signals. check_finished() replaces the list with what was found and
 * stores it in the catalogue if something changed. The selector is rebuilt from the window's
 * entries by update_sites(), and the chosen site is kept apart from the selector's index, so it
 * survives each rebuild.
 */
#include "library_portfolio.h"

#include "main_window.h"
#include "settings.h"

#include <QBoxLayout>
#include <QCollator>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QLocale>

#include <map>

namespace heliodex {

namespace {

// Item 0 of the selector. It carries no site key, so code that reads the selector treats only an
// index above 0 as a site.
const QString kAllSites = QStringLiteral("Obiekt: wszystkie");

// Puts `widget` into the layout that holds `anchor`, just before or after it.
void insert_beside(QWidget* anchor, QWidget* widget, bool after) {
    auto* layout = qobject_cast<QBoxLayout*>(anchor->parentWidget() ? anchor->parentWidget()->layout() : nullptr);
    const int at = layout ? layout->indexOf(anchor) : -1;
    // Nothing is inserted when the parent has no box layout or the anchor does not sit directly in
    // it; indexOf() does not search nested layouts.
    if (at < 0) return;
    layout->insertWidget(after ? at + 1 : at, widget);
}

// No value means every site, while an empty string is a real choice: the entries without a site
// name. A missing config, a missing member, null and any other type all count as no value.
std::optional<QString> stored_site(const JsonDocPtr& config) {
    const JsonValue* v = config ? member(*config, LIBRARY_SITE_SETTING) : nullptr;
    if (!v || !v->IsString()) return std::nullopt;
    return QString::fromUtf8(v->GetString(), static_cast<qsizetype>(v->GetStringLength()));
}

}  // namespace

// Case is kept, so "Dach" and "dach" are two sites; a name of blanks alone becomes the empty key.
QString library_site_key(const LibraryEntry& entry) { return entry.site_name.trimmed(); }

LibraryPortfolio::LibraryPortfolio(MainWindow& window, std::unique_ptr<ReportCatalogue> catalogue)
    : QObject(&window), window_(window), catalogue_(std::move(catalogue)) {
    setObjectName("libraryPortfolio");
    runner_ = new LibraryCheckRunner(this);
    connect(runner_, &LibraryCheckRunner::progress, this, &LibraryPortfolio::show_progress);
    connect(runner_, &LibraryCheckRunner::finished, this, &LibraryPortfolio::check_finished);

    QWidget* pane = window.library_list->parentWidget();
    progress_label = new QLabel(pane);
    progress_label->setObjectName("libraryProgress");
    progress_label->setStyleSheet("color:#d9852f;font-size:10px;");
    progress_label->hide();
    insert_beside(window.library_info, progress_label, true);

    site_selector = new QComboBox(pane);
    site_selector->setObjectName("librarySite");
    site_selector->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    site_selector->setMinimumContentsLength(12);
    site_selector->addItem(kAllSites);
    site_selector->hide();
    insert_beside(window.library_list, site_selector, false);
    // activated() is emitted for the user's choice only, not for setCurrentIndex(), so rebuilding
    // the selector never changes the stored site.
    connect(site_selector, &QComboBox::activated, this, &LibraryPortfolio::site_chosen_by_user);

    chosen_site_ = stored_site(window.app_config);
}

LibraryPortfolio::~LibraryPortfolio() = default;

bool LibraryPortfolio::checking() const { return runner_->running(); }

void LibraryPortfolio::stop() {
    runner_->stop();
    progress_label->hide();
}

void LibraryPortfolio::set_problem(const QString& problem) {
    if (problem == catalogue_problem_) return;
    // Set before the info label is renewed, so that catalogue_problem() already gives the new text
    // then.
    catalogue_problem_ = problem;
    window_.show_library_info();
}

void LibraryPortfolio::show_folder(const QString& folder) {
    // Remembered before the check starts, as check_finished() compares its result with this
    // folder.
    folder_ = folder;
    std::vector<CataloguedPackage> known;
    if (catalogue_) {
        if (auto listing = catalogue_->listing(folder)) known = std::move(*listing);
        set_problem(catalogue_->problem());
    }
    if (!known.empty()) {
        std::vector<LibraryEntry> entries;
        entries.reserve(known.size());
        // The entries are copied, since `known` itself moves on to the runner below. With nothing
        // known, the list stays as it is until the check ends.
        for (const CataloguedPackage& p : known) entries.push_back(p.entry);
        window_.update_report_library(std::move(entries));
    }
    // A total of -1 stands for not yet counted and shows the text without numbers; 3 of 12 would
    // read "Sprawdzanie biblioteki… 3 z 12".
    show_progress(0, -1);
    runner_->start(folder, std::move(known));
}

void LibraryPortfolio::show_progress(int done, int total) {
    QString text = QStringLiteral("Sprawdzanie biblioteki…");
    if (total >= 0) {
        const QLocale polish(QLocale::Polish, QLocale::Poland);
        text += QLatin1Char(' ') + polish.toString(done) + QStringLiteral(" z ") + polish.toString(total);
    }
    progress_label->setText(text);
    progress_label->show();
}

void LibraryPortfolio::check_finished(const LibraryCheck& result) {
    progress_label->hide();
    // A result for a folder shown earlier is dropped, or it would replace the list of the current
    // one.
    if (result.folder != folder_) return;
    if (result.folder_gone) {
        // Gone while it was walked: the list says what a refresh now would.
        window_.refresh_report_library();
        return;
    }
    std::vector<LibraryEntry> entries;
    entries.reserve(result.packages.size());
    for (const CataloguedPackage& p : result.packages) entries.push_back(p.entry);
    // Worked out before `entries` is moved into the window, while the old list is still there to
    // compare with. A check that read any manifest counts as a change even if the entries are
    // equal.
    const bool changed = entries != window_.report_library || result.manifests_read > 0;
    window_.update_report_library(std::move(entries));
    if (catalogue_ && changed) {
        catalogue_->store_listing(result.folder, result.packages);
        set_problem(catalogue_->problem());
    }
}

void LibraryPortfolio::update_sites() {
    const std::vector<LibraryEntry>& entries = window_.report_library;
    std::map<QString, int> counts;
    for (const LibraryEntry& e : entries) ++counts[library_site_key(e)];
    QStringList keys;
    for (const auto& [key, n] : counts) keys << key;
    QCollator collator(QLocale(QLocale::Polish, QLocale::Poland));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Keys that differ only in case compare as equal here, and the stable sort then leaves them in
    // the map's order. From "", "Dach", "dach" it makes "Dach", "dach", "".
    std::stable_sort(keys.begin(), keys.end(), [&](const QString& a, const QString& b) {
        if (a.isEmpty() != b.isEmpty()) return b.isEmpty();  // entries without a site last
        return collator.compare(a, b) < 0;
    });

    const QSignalBlocker blocker(site_selector);
    site_selector->clear();
    site_selector->addItem(kAllSites);
    for (const QString& key : keys) {
        const QString name = key.isEmpty() ? QStringLiteral("Bez nazwy") : key;
        // The text shows the count, as in "Dach A (3)", while the bare key is kept as item data
        // for the filter to compare.
        site_selector->addItem(QStringLiteral("%1 (%2)").arg(name).arg(counts[key]), key);
        site_selector->setItemData(site_selector->count() - 1, name, Qt::ToolTipRole);
    }
    // One site has nothing to choose between: the selector takes no room then.
    site_selector->setVisible(keys.size() >= 2);
    // Also run while the selector is hidden: with a single site either no site is matched or every
    // entry has its key, so all items become visible again.
    apply_site_filter();
}

void LibraryPortfolio::apply_site_filter() {
    // A stored site that is not in this folder narrows nothing.
    int index = 0;
    if (chosen_site_) {
        // Starts at 1 because item 0 has no data, which reads as an empty string and would match
        // the choice of entries without a site.
        for (int i = 1; i < site_selector->count(); ++i) {
            if (site_selector->itemData(i).toString() == *chosen_site_) index = i;
        }
    }
    {
        const QSignalBlocker blocker(site_selector);
        site_selector->setCurrentIndex(index);
    }
    // An empty key is ambiguous between every site and no site name, so the loop below tests the
    // index as well.
    const QString key = index > 0 ? site_selector->itemData(index).toString() : QString();
    QListWidget* list = window_.library_list;
    // Rows and entries are matched by position, so the list must hold the entries in the same
    // order.
    const std::vector<LibraryEntry>& entries = window_.report_library;
    if (list->count() != static_cast<int>(entries.size())) return;  // a message item only
    for (int i = 0; i < list->count(); ++i) {
        // Only a change of state: every call would lay the list out again.
        const bool hide = index > 0 && library_site_key(entries[static_cast<size_t>(i)]) != key;
        QListWidgetItem* item = list->item(i);
        if (item->isHidden() != hide) item->setHidden(hide);
    }
}

void LibraryPortfolio::site_chosen_by_user(int index) {
    std::optional<QString> site;
    if (index > 0) site = site_selector->itemData(index).toString();
    // Choosing the same site again neither filters nor writes the settings.
    if (site == chosen_site_) return;
    chosen_site_ = site;
    apply_site_filter();
    // The choice outlives the run; null stands for every site.
    if (site) put_setting(*window_.app_config, LIBRARY_SITE_SETTING, site->toStdString());
    else put_setting(*window_.app_config, LIBRARY_SITE_SETTING, JsonValue());
    save_app_config(*window_.app_config);
}

}  // namespace heliodex
