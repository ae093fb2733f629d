/*
 * Reads the panels of report packages into the local catalogue and works out from the stored rows
 * how a module changed over time. An indexer runs index_history on a worker thread with its own
 * catalogue connection. That compares each file's size and time with its stored row, reads the
 * changed packages on further threads, and stores each result before taking the next. Progress and
 * the result return as queued calls to the indexer's thread, where current_ decides whether they
 * still count. The functions at the end do no input or output: they filter, sort and classify
 * records already loaded.
 */
#include "module_history.h"

#include "archive.h"
#include "errors.h"
#include "local_catalogue.h"
#include "package_reader.h"
#include "panel_rules.h"
#include "paths.h"
#include "qt_text.h"
#include "report_compare.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <future>
#include <cmath>
#include <thread>
#include <unordered_map>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace heliodex {

namespace {

QString text(const std::string& utf8) { return qt_text(utf8); }

// A ready number wins; otherwise the raw value is parsed, and none is left when neither gives a
// reading.
std::optional<double> reading_of(const TempValue& v) {
    if (v.real) return v.real;
    return v.value ? numeric_reading(v.value) : std::nullopt;
}

// Only these three fields reach report_is_older, the rest staying at their defaults. If that order
// comes to depend on another field, it must be copied here too.
LibraryEntry order_key(const HistoryPackage& p) {
    LibraryEntry e;
    e.inspection_date = p.inspection_date;
    e.created_at = p.created_at;
    e.file_name = p.file_name;
    return e;
}

bool older(const HistoryPackage& a, const HistoryPackage& b) { return report_is_older(order_key(a), order_key(b)); }

// The reading is background work: its threads give way to the window's
// thread of the same program, yet keep their share against other programs
// (an idle class would stop them whenever anything else runs).
void lower_thread_priority() {
#if defined(Q_OS_WIN)
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#elif defined(Q_OS_LINUX)
    // Linux keeps the nice value per thread, so the thread id limits the change to the caller. The
    // value is absolute: calling this again on a thread started by a lowered one does not add up.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
#endif
}

ReadHistory read_in_background(const QString& path) {
    lower_thread_priority();
    return read_package_history(path);
}

}  // namespace

namespace {

// The texts that recur from panel to panel (priorities, defects, statuses,
// temperatures) are made once per thread and shared: a site's 20,000 panels
// hold a few hundred different ones.
const QString& shared_text(const std::string& utf8) {
    // One map per thread needs no lock. The returned reference holds until a later call on the
    // same thread empties the map, so callers copy the QString at once, which shares its data.
    thread_local std::unordered_map<std::string, QString> known;
    if (known.size() > 4096) known.clear();
    auto it = known.find(utf8);
    if (it == known.end()) it = known.emplace(utf8, text(utf8)).first;
    return it->second;
}

}  // namespace

HistoryPanel history_panel_of(const JsonValue& panel) {
    HistoryPanel h;
    h.panel_id = text(panel_id_text(panel));
    const JsonValue* priority = member(panel, "priority");
    h.priority = shared_text(text_or(priority, "-"));
    h.priority_class = priority_class(priority);
    const JsonValue* defect = member(panel, "defect");
    h.defect = shared_text(text_or(defect, NO_DEFECT_TEXT));
    h.is_defect = is_defect(defect, panel);
    h.status = shared_text(text_or(member(panel, "service_status"), "-"));
    const JsonValue* temp = member(panel, "temperature");
    // An empty temperature is treated as an absent one, so both end with no tmax.
    if (is_empty(temp)) temp = nullptr;
    const JsonValue* tmax = member(temp, "max_c");
    h.tmax = tmax ? numeric_reading(tmax) : std::nullopt;
    const TempValue dt = panel_delta_reference(panel);
    h.dt = reading_of(dt);
    h.dt_text = shared_text(fmt_temp(dt));
    return h;
}

HistoryPackage package_state(const QString& path) {
    HistoryPackage p;
    p.path = path;
    const QFileInfo info(path);
    p.file_name = info.fileName();
    // For anything but a regular file the size stays at its negative default, which index_history
    // takes as nothing to read.
    if (info.isFile()) {
        p.size = info.size();
        p.mtime = info.lastModified().toMSecsSinceEpoch();
    }
    return p;
}

ReadHistory read_package_history(const QString& path) {
    ReadHistory out;
    // Size and time are taken before the archive is opened. If the file changes during the read,
    // the stored values are the old ones, and the next indexing sees a difference and reads it
    // again.
    out.package = package_state(path);
    // The archive is opened once for the manifest and the project both.
    std::optional<ZipArchive> zip;
    LibraryEntry entry;
    try {
        // If opening throws, zip stays empty, and the check below then returns an error even when
        // the second metadata read reports none.
        zip.emplace(utf8_path(path.toStdString()));
        entry = read_solpak_metadata(path, *zip);
    } catch (...) {
        entry = read_solpak_metadata(path);  // the library's own account of the failure
    }
    out.package.site_name = entry.site_name;
    out.package.inspection_date = entry.inspection_date;
    out.package.created_at = entry.created_at;
    out.package.file_name = entry.file_name;
    if (entry.error || !zip) {
        out.package.error = entry.error.value_or(QStringLiteral("Nieznany błąd odczytu pakietu."));
        return out;
    }
    try {
        // Where the panels lie is not part of their history.
        const PackageDocuments docs = load_solpak_documents(*zip, PanelPlaces::Left);
        const std::vector<JsonPtr> records = project_panels(docs.project);
        out.panels.reserve(records.size());
        for (const JsonPtr& record : records) out.panels.push_back(history_panel_of(*record));
    } catch (const std::exception& e) {
        // Panels converted before the failure are dropped, so a package with an error never
        // carries a partial list.
        out.panels.clear();
        out.package.error = text(failure_text(e));
    }
    return out;
}

HistoryIndexing index_history(LocalCatalogue& catalogue, const QStringList& paths, const std::atomic<bool>& stop,
                              const HistoryIndexProgress& progress) {
    HistoryIndexing result;
    // Relaxed order is enough, as the flag guards no other data; a stop only has to be noticed at
    // one of the next checks.
    const auto stopped = [&] { return stop.load(std::memory_order_relaxed); };
    const int total = static_cast<int>(paths.size());
    // First what changed: a look at each file and at its stored row.
    QStringList to_read;
    for (const QString& path : paths) {
        if (stopped()) {
            result.stopped = true;
            return result;
        }
        const HistoryPackage now = package_state(path);
        const std::optional<HistoryPackage> stored = catalogue.history_package(path);
        if (!catalogue.problem().isEmpty()) {
            result.problem = catalogue.problem();
            return result;
        }
        // A package read with an error is read again: the failure may have
        // been the moment's (a copy still running, a share that did not answer).
        const bool unchanged = stored && !stored->error && stored->size == now.size && stored->mtime == now.mtime;
        if (!unchanged && now.size >= 0) to_read << path;
    }
    // Packages that need no reading count as done from the start: with 10 paths and 3 to read,
    // progress reports 7, then 8, 9 and 10.
    int done = total - static_cast<int>(to_read.size());
    if (progress) progress(done, total);
    // Then each changed package is read on a thread of its own while the one
    // before it is written, so that the writing hides behind the reading.
    std::future<ReadHistory> next;
    if (!to_read.isEmpty()) next = std::async(std::launch::async, read_in_background, to_read.front());
    for (qsizetype i = 0; i < to_read.size(); ++i) {
        ReadHistory read = next.get();
        // Checked before the next read is launched, so a stop here leaves no read running. The
        // package just read is not stored and stays due for the next indexing.
        if (stopped()) {
            result.stopped = true;
            return result;
        }
        if (i + 1 < to_read.size()) next = std::async(std::launch::async, read_in_background, to_read[i + 1]);
        ++result.packages_read;
        if (!catalogue.store_history(read.package, read.panels)) {
            result.problem = catalogue.problem();
            return result;  // the read under way ends with `next`
        }
        if (progress) progress(++done, total);
    }
    return result;
}

QStringList site_packages(const LibraryEntry& open, const std::vector<LibraryEntry>& library) {
    QStringList out{open.path};
    // Absolute paths serve only to find duplicates, so a relative and an absolute spelling of one
    // file count once; the list keeps the spelling first met.
    QSet<QString> seen{QFileInfo(open.path).absoluteFilePath()};
    for (const LibraryEntry& e : library) {
        if (e.error || sites_differ(open.site_name, e.site_name)) continue;
        const QString key = QFileInfo(e.path).absoluteFilePath();
        if (seen.contains(key)) continue;
        seen.insert(key);
        out.push_back(e.path);
    }
    return out;
}

// Shared by the indexer and its worker: the indexer sets stop, the worker sets done. The thread
// must be joined before the job goes, since destroying a joinable std::thread ends the program.
struct ModuleHistoryIndexer::Job {
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::thread thread;
};

ModuleHistoryIndexer::ModuleHistoryIndexer(QObject* parent) : QObject(parent) {
    qRegisterMetaType<heliodex::HistoryIndexing>();
}

ModuleHistoryIndexer::~ModuleHistoryIndexer() {
    // All jobs are told to stop before the first join, so they wind down together. The joins keep
    // `this` valid for as long as a worker may post to it.
    for (const auto& job : jobs_) job->stop = true;
    for (const auto& job : jobs_) {
        if (job->thread.joinable()) job->thread.join();
    }
}

// Does not wait for the worker. Clearing current_ makes its queued calls count for nothing, while
// jobs_ keeps the job until a later reap or the destructor joins it.
void ModuleHistoryIndexer::stop() {
    if (current_) current_->stop = true;
    current_.reset();
    reap();
}

void ModuleHistoryIndexer::reap() {
    std::erase_if(jobs_, [](const std::shared_ptr<Job>& job) {
        if (!job->done) return false;
        if (job->thread.joinable()) job->thread.join();
        return true;
    });
}

void ModuleHistoryIndexer::start(const QString& catalogue_file, const QStringList& paths) {
    stop();
    auto job = std::make_shared<Job>();
    current_ = job;
    jobs_.push_back(job);
    // The worker sees only its own copies and the job, and its own catalogue
    // connection (a connection belongs to the thread that made it).
    job->thread = std::thread([this, job, catalogue_file, paths] {
        lower_thread_priority();
        HistoryIndexing result;
        {
            // Waits up to 2000 ms for another viewer's lock instead of the default 250, which a
            // background thread can afford. The enclosing block ends the connection on this thread
            // before the result is posted.
            LocalCatalogue catalogue(catalogue_file, {0, false, 2000});
            const auto report = [&](int done, int total) {
                QMetaObject::invokeMethod(
                    this,
                    [this, job, done, total] {
                        // Runs on the indexer's own thread, so current_ needs no lock as long as
                        // start and stop are called there too.
                        if (job == current_) emit progress(done, total);
                    },
                    Qt::QueuedConnection);
            };
            result = index_history(catalogue, paths, job->stop, report);
        }
        QMetaObject::invokeMethod(
            this,
            [this, job, result] {
                reap();
                if (job != current_ || result.stopped) return;
                // Cleared before the signal, so a slot sees running() as false and may call
                // start() itself.
                current_.reset();
                emit finished(result);
            },
            Qt::QueuedConnection);
        // Set last, so that a reap which sees it joins a thread with nothing left to do.
        job->done = true;
    });
}

std::vector<ModuleHistoryRow> module_history_rows(std::vector<HistoryEntry> entries, const QStringList& paths,
                                                  const QString& open_path) {
    const QSet<QString> wanted(paths.begin(), paths.end());
    std::vector<ModuleHistoryRow> rows;
    for (HistoryEntry& e : entries) {
        if (!wanted.contains(e.package.path)) continue;
        // Compared before the package is moved from on the next line.
        const bool open = e.package.path == open_path;
        rows.push_back({std::move(e.package), std::move(e.panel), open});
    }
    // The arguments are swapped to put the newest first; rows of equal age keep the order they
    // came in.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ModuleHistoryRow& a, const ModuleHistoryRow& b) { return older(b.package, a.package); });
    return rows;
}

HistoryWords history_words(const std::vector<ModuleHistoryRow>& rows) {
    HistoryWords words;
    // Rows are newest first.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (it->panel.is_defect) {
            words.first_found = it->package.inspection_date;
            break;
        }
    }
    if (!words.first_found || rows.empty() || rows.front().panel.is_defect) return words;
    // The newest finds none: the oldest inspection of the clean run since the last defect.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].panel.is_defect) break;
        words.not_seen_since = rows[i].package.inspection_date;
    }
    return words;
}

std::map<QString, HistoryClass> history_classes(const std::vector<HistoryPanel>& previous,
                                                const std::vector<HistoryPanel>& current, double threshold) {
    std::map<QString, const HistoryPanel*> before;
    for (const HistoryPanel& p : previous) before[p.panel_id] = &p;
    std::map<QString, HistoryClass> out;
    QSet<QString> seen;
    for (const HistoryPanel& p : current) {
        seen.insert(p.panel_id);
        const auto it = before.find(p.panel_id);
        const HistoryPanel* was = it == before.end() ? nullptr : it->second;
        const bool was_defect = was && was->is_defect;
        if (!p.is_defect) {
            // Needs the panel listed now without a defect; one that was clean both times gets no
            // entry.
            if (was_defect) out[p.panel_id] = HistoryClass::Resolved;
            continue;
        }
        if (!was_defect) {
            out[p.panel_id] = HistoryClass::New;
            continue;
        }
        HistoryClass c = HistoryClass::Persistent;
        // With a threshold of 5 and an earlier ΔT of 10, 16 is worsened, 4 is improved, and 15 is
        // still persistent because the limit itself does not count. Without both readings the
        // defect stays persistent.
        if (p.dt && was->dt) {
            const double change = *p.dt - *was->dt;
            if (change > threshold) c = HistoryClass::Worsened;
            else if (change < -threshold) c = HistoryClass::Improved;
        }
        out[p.panel_id] = c;
    }
    return out;
}

std::optional<HistoryPackage> previous_inspection(const std::vector<HistoryPackage>& packages,
                                                  const HistoryPackage& open) {
    std::optional<HistoryPackage> best;
    for (const HistoryPackage& p : packages) {
        // A package of the same age as `open` is not older and is passed over. Between equally new
        // candidates the first one met is kept.
        if (p.path == open.path || p.error || !older(p, open)) continue;
        if (!best || older(*best, p)) best = p;
    }
    return best;
}

}  // namespace heliodex
