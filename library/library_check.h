// The check of a library folder against what the catalogue last knew of it:
// the folder is walked again, and only the packages that are new or whose
// size or modification time changed have their manifests read; the rest keep
// their catalogued entries. The result is the list the full scan gives.
//
// The check runs on a worker thread of its own (LibraryCheckRunner): it
// reads files only, never a widget, and stops at once when asked.
#pragma once

#include "report_catalogue.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace heliodex {

struct LibraryCheck {
    QString folder;
    bool folder_gone = false;  // the folder was missing when the walk began or ended
    bool stopped = false;      // stopped before the end; `packages` is then partial
    std::vector<CataloguedPackage> packages;  // in list order
    int manifests_read = 0;
};

// Called with the packages checked so far and their number; `total` is -1
// while the folder is still being walked.
using LibraryCheckProgress = std::function<void(int done, int total)>;

// Checks `folder` against `known` (a catalogued listing, in any order). A
// known package is reused when its path, size and time are those found and it
// was read without an error; every other one is read again.
LibraryCheck check_library_folder(const QString& folder, const std::vector<CataloguedPackage>& known,
                                  const std::atomic<bool>& stop, const LibraryCheckProgress& progress = {});

// Runs one check at a time on a worker thread and hands its result back on
// the thread the runner lives in. A newer start, stop() or the runner's end
// stops the running check, whose result is then never delivered.
class LibraryCheckRunner : public QObject {
    Q_OBJECT
public:
    explicit LibraryCheckRunner(QObject* parent = nullptr);
    ~LibraryCheckRunner() override;

    void start(const QString& folder, std::vector<CataloguedPackage> known);
    void stop();
    bool running() const { return static_cast<bool>(current_); }

signals:
    void progress(int done, int total);
    void finished(const heliodex::LibraryCheck& result);

private:
    struct Job;
    void reap();
    std::shared_ptr<Job> current_;
    std::vector<std::shared_ptr<Job>> jobs_;  // every thread not yet joined
};

}  // namespace heliodex
