// The feedback of an open while the user waits for it.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <filesystem>
#include <memory>

class QPushButton;
class QWidget;

namespace heliodex {

struct ExtractProgress;
class OpenProgressDialog;

// Thrown out of an open that the user cancelled. It is no failure: nothing
// is reported, and the open ends as a failed one does, the previous report
// kept whole.
struct OpenCancelled {};

// A busy pointer is the caller's; this is the progress dialog. It appears
// once the open has taken SHOW_AFTER_MS and names the step the open is at:
// extracting the package, reading the project, preparing the views. Until
// the views are prepared the open can be cancelled ("Anuluj", Escape or
// closing the dialog): the next report of progress throws OpenCancelled.
// Preparing the views replaces what is on screen and runs to its end.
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

    // Each of these throws OpenCancelled once the user has cancelled.
    void extracting(const ExtractProgress& progress);
    // `fraction` of the project document read.
    void reading_project(double fraction);
    // The last point at which the open stops for a cancel.
    void check_cancelled() const;
    // From here on the open cannot be cancelled.
    void preparing_views();
    // The working directory the open extracts into, once it is known (empty
    // before): what a cancel or a failure removes with it.
    void extracting_into(const std::filesystem::path& dir) { working_dir_ = dir; }
    const std::filesystem::path& working_dir() const { return working_dir_; }

private:
    // Whether an update is to be shown now: once the open has taken
    // SHOW_AFTER_MS, a new step (`force`) at once, other updates
    // UPDATE_EVERY_MS apart. The text of one that is not is not even made.
    bool due(bool force) const;
    // Shows `text` at `value` (of STEPS); only when `due`. The events that
    // come meanwhile (a cancel among them) are handled here.
    void show(const QString& text, int value);

    QWidget* parent_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    bool cancellable_ = true;
    std::unique_ptr<OpenProgressDialog> dialog_;
    QPushButton* cancel_button_ = nullptr;  // the dialog's
    std::filesystem::path working_dir_;
};

// Extracts the package at `package` into `dest` (ZipArchive::extract_all),
// telling `progress`; failures and a cancel propagate as they are.
void extract_package_with_progress(OpenProgress& progress, const std::filesystem::path& package,
                                   const std::filesystem::path& dest);

}  // namespace heliodex
