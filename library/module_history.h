// The history of a module across every inspection of its site: reading the
// panels of the site's packages into the local catalogue (once per package
// and change), and what the card and the layer "Historia" make of them.
//
// The packages are read on a worker thread of their own
// (ModuleHistoryIndexer): it reads files and its own catalogue connection
// only, never a widget, and stops at once when asked.
#pragma once

#include "history_class.h"
#include "history_records.h"
#include "library_entry.h"
#include "json.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace heliodex {

// A panel record as the card shows it, by the card's rules.
HistoryPanel history_panel_of(const JsonValue& panel);

// Reads the package at `path` (manifest and project, straight from the
// archive). A package that cannot be read gives its failure in `error` and
// no panels; size and time are those found before the read.
struct ReadHistory {
    HistoryPackage package;
    std::vector<HistoryPanel> panels;
};
ReadHistory read_package_history(const QString& path);

// The size and time that tell whether `path` changed; size -1 when it
// cannot be read.
HistoryPackage package_state(const QString& path);

struct HistoryIndexing {
    bool stopped = false;
    int packages_read = 0;  // read from their archives (the others were unchanged)
    QString problem;        // the catalogue's, when it could not be used
};

using HistoryIndexProgress = std::function<void(int done, int total)>;

class LocalCatalogue;

// Brings the catalogue's history of `paths` up to date: a package whose
// path, size and time are those stored, and that was read without an
// error, is not read again.
HistoryIndexing index_history(LocalCatalogue& catalogue, const QStringList& paths, const std::atomic<bool>& stop,
                              const HistoryIndexProgress& progress = {});

// The packages of the library that belong to the site of `open` by the
// comparison's rule, `open` among them (first), each once.
QStringList site_packages(const LibraryEntry& open, const std::vector<LibraryEntry>& library);

// Indexes one list of packages at a time on a worker thread, with a
// catalogue connection of its own on the file `catalogue_file`. A newer
// start, stop() or the indexer's end stops the running one, whose result is
// then never delivered.
class ModuleHistoryIndexer : public QObject {
    Q_OBJECT
public:
    explicit ModuleHistoryIndexer(QObject* parent = nullptr);
    ~ModuleHistoryIndexer() override;

    void start(const QString& catalogue_file, const QStringList& paths);
    void stop();
    bool running() const { return static_cast<bool>(current_); }

signals:
    void progress(int done, int total);
    void finished(const heliodex::HistoryIndexing& result);

private:
    struct Job;
    void reap();
    std::shared_ptr<Job> current_;
    std::vector<std::shared_ptr<Job>> jobs_;
};

// One inspection of a module, as the card lists it.
struct ModuleHistoryRow {
    HistoryPackage package;
    HistoryPanel panel;
    bool open = false;  // the inspection on screen
};

// The stored inspections of a module among `paths` (the site's packages),
// newest first by the comparison's order of reports; `open_path` is marked.
std::vector<ModuleHistoryRow> module_history_rows(std::vector<HistoryEntry> entries, const QStringList& paths,
                                                  const QString& open_path);

// The first inspection that found a defect (the oldest with one), and, when
// the newest inspection finds none though an earlier one did, the first
// inspection without it since; each the row's date, or none.
struct HistoryWords {
    std::optional<QString> first_found;
    std::optional<QString> not_seen_since;
};
HistoryWords history_words(const std::vector<ModuleHistoryRow>& rows);

// Classes by panel id: a defect not in `previous` is new; one in both is
// worsened or improved when its ΔT rose or fell by more than `threshold`, else
// persistent; a defect of `previous` no longer found is resolved. Panels
// without a class are left out.
std::map<QString, HistoryClass> history_classes(const std::vector<HistoryPanel>& previous,
                                                const std::vector<HistoryPanel>& current, double threshold);

// The newest package of `packages` older than `open` by the comparison's order.
std::optional<HistoryPackage> previous_inspection(const std::vector<HistoryPackage>& packages,
                                                  const HistoryPackage& open);

}  // namespace heliodex

Q_DECLARE_METATYPE(heliodex::HistoryIndexing)
