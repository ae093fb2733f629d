#include "library_check.h"

#include <QFileInfo>
#include <QHash>

#include <chrono>
#include <thread>

namespace heliodex {

namespace {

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
    result.packages.reserve(found.size());
    for (int i = 0; i < total; ++i) {
        if (stopped()) {
            result.stopped = true;
            return result;
        }
        FoundPackage& f = found[static_cast<size_t>(i)];
        CataloguedPackage p;
        const CataloguedPackage* k = by_path.value(f.path, nullptr);
        if (k && unchanged(*k, f)) {
            p.entry = k->entry;
        } else {
            p.entry = read_solpak_metadata(f.path);
            ++result.manifests_read;
        }
        p.size = f.size;
        p.mtime = f.mtime;
        result.packages.push_back(std::move(p));
        if (progress) progress(i + 1, total);
    }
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
    for (const auto& job : jobs_) job->stop = true;
    for (const auto& job : jobs_) {
        if (job->thread.joinable()) job->thread.join();
    }
}

void LibraryCheckRunner::stop() {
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
                current_.reset();
                emit finished(*result);
            },
            Qt::QueuedConnection);
        job->done = true;
    });
}

}  // namespace heliodex
