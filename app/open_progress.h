// The feedback of an open while the user waits for it.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <filesystem>
#include <memory>

class QProgressDialog;
class QWidget;

namespace heliodex {

struct ExtractProgress;

// A busy pointer is the caller's; this is the progress dialog. It appears
// once the open has taken SHOW_AFTER_MS and names the step the open is at:
// extracting the package, reading the project, preparing the views. It
// offers no cancelling: a half-opened package is of no use.
class OpenProgress {
public:
    // How long an open runs before the dialog appears, and the time between
    // two updates of the same step (tests shorten them).
    static inline int SHOW_AFTER_MS = 1000;
    static inline int UPDATE_EVERY_MS = 50;

    explicit OpenProgress(QWidget* parent);
    ~OpenProgress();
    OpenProgress(const OpenProgress&) = delete;
    OpenProgress& operator=(const OpenProgress&) = delete;

    void extracting(const ExtractProgress& progress);
    // `fraction` of the project document read.
    void reading_project(double fraction);
    void preparing_views();

private:
    // Whether an update is to be shown now: once the open has taken
    // SHOW_AFTER_MS, a new step (`force`) at once, other updates
    // UPDATE_EVERY_MS apart. The text of one that is not is not even made.
    bool due(bool force) const;
    // Shows `text` at `value` (of STEPS); only when `due`.
    void show(const QString& text, int value);

    QWidget* parent_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    std::unique_ptr<QProgressDialog> dialog_;
};

// Extracts the package at `package` into `dest` (ZipArchive::extract_all),
// telling `progress`; failures propagate as they are.
void extract_package_with_progress(OpenProgress& progress, const std::filesystem::path& package,
                                   const std::filesystem::path& dest);

}  // namespace heliodex
