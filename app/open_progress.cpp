#include "open_progress.h"

#include "archive.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>

namespace heliodex {

// The progress dialog: Escape and closing cancel like "Anuluj" while the
// open can still stop, and do nothing once it cannot.
class OpenProgressDialog : public QProgressDialog {
public:
    using QProgressDialog::QProgressDialog;
    bool cancellable = true;

    void reject() override {
        if (cancellable) cancel();
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (!cancellable) {
            event->ignore();
            return;
        }
        QProgressDialog::closeEvent(event);  // cancels
    }
};

namespace {

// An entry costs about as much as writing this many bytes (a file made).
constexpr std::uint64_t ENTRY_WEIGHT = 16 * 1024;
constexpr int STEPS = 1000;
// Where the steps end on the bar, by their usual share of an open's time.
constexpr int EXTRACTED = 200;
constexpr int READ = 800;

}  // namespace

OpenProgress::OpenProgress(QWidget* parent) : parent_(parent) { clock_.start(); }

OpenProgress::~OpenProgress() = default;

void OpenProgress::extracting(const ExtractProgress& p) {
    if (!due(false)) return;
    const double total = static_cast<double>(p.bytes_total) + static_cast<double>(p.entries_total) * ENTRY_WEIGHT;
    const double done = static_cast<double>(p.bytes_done) + static_cast<double>(p.entries_done) * ENTRY_WEIGHT;
    // From 1: a dialog at its minimum waits for the event loop to appear.
    const int value = 1 + (total > 0 ? static_cast<int>((EXTRACTED - 1) * std::min(1.0, done / total)) : 0);
    show(QStringLiteral("Rozpakowywanie pakietu… (%1 z %2 plików)").arg(p.entries_done).arg(p.entries_total), value);
}

void OpenProgress::reading_project(double fraction) {
    if (!due(false)) return;
    fraction = std::clamp(fraction, 0.0, 1.0);
    // The bar tells how far the whole open has come; the text names the step.
    show(QStringLiteral("Wczytywanie projektu…"), EXTRACTED + static_cast<int>((READ - EXTRACTED) * fraction));
}

void OpenProgress::check_cancelled() const {
    if (cancellable_ && dialog_ && dialog_->wasCanceled()) throw OpenCancelled();
}

void OpenProgress::preparing_views() {
    cancellable_ = false;
    if (dialog_) {
        dialog_->cancellable = false;
        cancel_button_->setEnabled(false);
    }
    if (!due(true)) return;
    show(QStringLiteral("Przygotowywanie mapy i listy usterek…"), READ + 1);
}

bool OpenProgress::due(bool force) const {
    const qint64 now = clock_.elapsed();
    return now >= SHOW_AFTER_MS && (force || last_ < 0 || now - last_ >= UPDATE_EVERY_MS);
}

void OpenProgress::show(const QString& text, int value) {
    last_ = clock_.elapsed();
    if (!dialog_) {
        dialog_ = std::make_unique<OpenProgressDialog>(text, QString(), 0, STEPS, parent_);
        dialog_->setWindowTitle(QStringLiteral("Otwieranie pakietu"));
        cancel_button_ = new QPushButton(QStringLiteral("Anuluj"));
        dialog_->setCancelButton(cancel_button_);  // the dialog's from now on
        dialog_->cancellable = cancellable_;
        cancel_button_->setEnabled(cancellable_);
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setMinimumDuration(0);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
    }
    dialog_->setLabelText(text);
    // A window-modal dialog lets the event loop run here, so it is drawn
    // and a cancel is seen; a value that does not move lets nothing run, and
    // the events run here then (a long entry moves the bar seldom).
    const bool moves = dialog_->value() != value;
    dialog_->setValue(value);
    if (!moves && dialog_->isVisible()) QCoreApplication::processEvents();
    check_cancelled();
}

void extract_package_with_progress(OpenProgress& progress, const std::filesystem::path& package,
                                   const std::filesystem::path& dest) {
    progress.extracting_into(dest);
    ZipArchive(package).extract_all(dest, [&](const ExtractProgress& p) { progress.extracting(p); });
}

}  // namespace heliodex
