// The history of modules in the main window: when a report opens, the other
// packages of its site in the library are read into the local catalogue on a
// worker thread (each once, again only when it changed); the card's section
// "Historia" shows the selected module's inspections, and the layer
// "Historia" the open inspection's defects against the one before it.
//
// The window's own status text stays: the reading shows its progress in a
// label of its own at the side of the status bar.
#pragma once

#include "history_class.h"
#include "json.h"
#include "library_entry.h"
#include "module_history.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <optional>

class QLabel;
class QTimer;

namespace heliodex {

class LocalCatalogue;
class MainWindow;
struct PanelHistoryView;

// A site name longer than this is no farm's: such a package is shown with
// its own inspection alone, and its name is never copied for the matching.
inline constexpr std::size_t LONGEST_SITE_NAME_BYTES = 64 * 1024;

class ModuleHistoryControls : public QObject {
    Q_OBJECT
public:
    explicit ModuleHistoryControls(MainWindow& window);
    ~ModuleHistoryControls() override;

    // A report opened: its site's packages are read anew.
    void report_opened(const QString& path);
    // The library list changed: a package of the site may have come or gone.
    void library_changed();
    // The library folder changes: the reading stops.
    void stop();
    // The card shows `panel`: its section gets the module's history.
    void panel_shown(const JsonPtr& panel);

    // Whether a reading is under way or about to start.
    bool indexing() const;
    // Whether the open site's history may still grow: its reading has not
    // ended, or the library is still being checked for its packages.
    bool reading() const;
    // The worsening threshold in °C: the settings member, or its default.
    double worsened_threshold() const;
    // The classes of the layer of the open report, by panel id.
    const QHash<QString, HistoryClass>& classes() const { return classes_; }
    // The card section's content for `panel_id` (for the tests).
    PanelHistoryView history_view(const QString& panel_id);

    ModuleHistoryIndexer* indexer = nullptr;
    QLabel* progress_label = nullptr;

signals:
    // The reading started by the last open ended and the card and layer show it.
    void history_ready();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start_indexing();
    void indexing_finished(const HistoryIndexing& result);
    void show_progress(int done, int total);
    void refresh_layer();
    LocalCatalogue& catalogue();
    // The site of the open package; none for a name no site has.
    std::optional<QString> open_site_name(const QString& path) const;
    // The library's packages of the open one's site, the open one first.
    QStringList open_site_packages() const;

    MainWindow& window_;
    std::unique_ptr<LocalCatalogue> catalogue_;  // this thread's connection
    LibraryEntry open_;
    bool open_site_known_ = true;
    QStringList site_paths_;
    bool ready_ = false;  // the reading for the open report ended
    int site_inspections_ = 0;    // the site's packages read without an error, the open one among them
    bool reading_shown_ = false;  // the card says that the history is still being read
    QTimer* start_timer_ = nullptr;  // the reading starts once the open has painted
    QHash<QString, HistoryClass> classes_;
};

}  // namespace heliodex
