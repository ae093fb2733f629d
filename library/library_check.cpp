/*
 * Compares a folder's packages with a list already known and reads the manifests of only the new
 * or changed ones. check_library_folder does this in one blocking call: it walks the folder, keeps
 * the entries that still match and shares the other reads among a few threads. LibraryCheckRunner
 * runs that call on a thread of its own and brings progress and result back to its own thread as
 * queued events. Starting a check stops the one before it, and events of a job that is no longer
 * current are dropped.
 */
#include "library_check.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <chrono>
#include <thread>

namespace heliodex {

namespace {

// A modification time missing on either side counts as a change, so equal sizes alone do not save
// a read.
bool unchanged(const CataloguedPackage& known, const FoundPackage& found) {
    // An entry read with an error is read again: the failure may have been
    // the moment's (a share that did not answer, a copy still running).
    return !known.entry.error && known.size == found.size && known.mtime && found.mtime &&
           *known.mtime == *found.mtime;
}

}  // namespace

LibraryCheck check_library_folder(const QString& folder, const std::vector<CataloguedPackage>& known,
                                  const std::atomic<bool>& stop, const LibraryCheckProgress& progress) {
    LibraryCheck result;
    result.folder = folder;
    const auto stopped = [&] { return stop.load(std::memory_order_relaxed); };
    if (!QFileInfo::exists(folder)) {
        result.folder_gone = true;
        return result;
    }
    // A total of -1 says that the number of packages is not known yet.
    if (progress) progress(0, -1);
    std::vector<FoundPackage> found = find_solpak_packages(folder, &stop);
    if (stopped()) {
        result.stopped = true;
        return result;
    }

    QHash<QString, const CataloguedPackage*> by_path;
    by_path.reserve(static_cast<qsizetype>(known.size()));
    for (const CataloguedPackage& k : known) by_path.insert(k.entry.path, &k);

    const int total = static_cast<int>(found.size());
    // Sized once before the threads start: each index is handed out once, so every thread writes
    // its own slots and no lock is needed.
    result.packages.resize(found.size());
    std::vector<size_t> to_read;
    for (size_t i = 0; i < found.size(); ++i) {
        const FoundPackage& f = found[i];
        CataloguedPackage& p = result.packages[i];
        p.size = f.size;
        p.mtime = f.mtime;
        const CataloguedPackage* k = by_path.value(f.path, nullptr);
        if (k && unchanged(*k, f)) p.entry = k->entry;
        else to_read.push_back(i);
    }

    // Manifests are read by a few threads at once: on a network share most
    // of a read is waiting for the server, and locally the cores share it.
    std::atomic<size_t> next{0};
    std::atomic<int> read{0};
    const auto read_some = [&](bool reporting) {
        for (;;) {
            const size_t k = next.fetch_add(1);
            if (k >= to_read.size() || stopped()) return;
            const size_t i = to_read[k];
            result.packages[i].entry = read_solpak_metadata(found[i].path);
            const int done = read.fetch_add(1) + 1;
            // Only the calling thread reports, so the callback is not entered by two threads at
            // once. With 100 packages and 70 to read, the count starts at 30 and the first
            // manifest read makes it 31.
            if (reporting && progress) progress(total - static_cast<int>(to_read.size()) + done, total);
        }
    };
    if (progress) progress(total - static_cast<int>(to_read.size()), total);
    // The calling thread reads too, hence the minus one: 8 cores give 3 helpers. An unknown core
    // count is reported as 0 and clamped to 1, which gives none.
    const unsigned helpers =
        to_read.size() < 64 ? 0 : std::clamp(std::thread::hardware_concurrency(), 1u, 4u) - 1;
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < helpers; ++t) threads.emplace_back(read_some, false);
    read_some(true);
    for (std::thread& t : threads) t.join();
    result.manifests_read = read.load();
    if (stopped()) {
        result.stopped = true;
        result.packages.clear();
        return result;
    }
    if (progress) progress(total, total);
    // A folder that went away while it was walked leaves a partial list.
    if (!QFileInfo::exists(folder)) {
        result.folder_gone = true;
        result.packages.clear();
    }
    return result;
}

struct LibraryCheckRunner::Job {
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::thread thread;
};

LibraryCheckRunner::LibraryCheckRunner(QObject* parent) : QObject(parent) {}

LibraryCheckRunner::~LibraryCheckRunner() {
    // All flags are raised before the first join, so the jobs wind down together rather than one
    // after another.
    for (const auto& job : jobs_) job->stop = true;
    for (const auto& job : jobs_) {
        if (job->thread.joinable()) job->thread.join();
    }
}

void LibraryCheckRunner::stop() {
    // Does not wait for the worker: a job still running stays in jobs_ until a later reap() or the
    // destructor joins it.
    if (current_) current_->stop = true;
    current_.reset();
    reap();
}

void LibraryCheckRunner::reap() {
    std::erase_if(jobs_, [](const std::shared_ptr<Job>& job) {
        if (!job->done) return false;
        if (job->thread.joinable()) job->thread.join();
        return true;
    });
}

void LibraryCheckRunner::start(const QString& folder, std::vector<CataloguedPackage> known) {
    stop();
    auto job = std::make_shared<Job>();
    current_ = job;
    jobs_.push_back(job);
    // The worker sees only its own copies and the job; it talks back through
    // events posted to the runner, which outlives every thread it started.
    job->thread = std::thread([this, job, folder, known = std::move(known)] {
        using Clock = std::chrono::steady_clock;
        Clock::time_point last{};
        const auto report = [&](int done, int total) {
            const Clock::time_point now = Clock::now();
            // At most one report per 50 ms gets through, except the first and last counts, which
            // always do.
            if (done != 0 && done != total && now - last < std::chrono::milliseconds(50)) return;
            last = now;
            QMetaObject::invokeMethod(
                this,
                [this, job, done, total] {
                    if (job == current_) emit progress(done, total);
                },
                Qt::QueuedConnection);
        };
        auto result = std::make_shared<LibraryCheck>(check_library_folder(folder, known, job->stop, report));
        QMetaObject::invokeMethod(
            this,
            [this, job, result] {
                reap();
                if (job != current_ || result->stopped) return;
                // Cleared before the signal, so a slot connected to it can start a new check at
                // once.
                current_.reset();
                emit finished(*result);
            },
            Qt::QueuedConnection);
        job->done = true;
    });
}

}  // namespace heliodex
