/*
 * Unpacks a package and turns the archive's progress reports into a dialog. Each report reaches
 * ProgressShown::update(), which ignores those of the first second, then creates the dialog once
 * and reuses it. The dialog belongs to a local object, so it disappears when extraction ends or
 * throws.
 */
#include "extract_progress.h"

#include "archive.h"
#include "busy_cursor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>

#include <memory>

namespace heliodex {

namespace {

// An entry costs about as much as writing this many bytes (a file made).
constexpr std::uint64_t ENTRY_WEIGHT = 16 * 1024;
// The dialog counts in int, which large byte totals would overflow, so progress is scaled to this
// range.
constexpr int STEPS = 1000;

class ProgressShown {
public:
    explicit ProgressShown(QWidget* parent) : parent_(parent) { clock_.start(); }

    void update(const ExtractProgress& p) {
        const qint64 now = clock_.elapsed();
        // Limits redrawing: of reports at 1000, 1030 and 1050 ms the middle one is dropped.
        if (now < 1000 || now - last_ < 50) return;
        last_ = now;
        if (!dialog_) {
            dialog_ = std::make_unique<QProgressDialog>(QStringLiteral("Rozpakowywanie pakietu…"), QString(), 0, STEPS,
                                                        parent_);
            dialog_->setWindowTitle(QStringLiteral("Otwieranie pakietu"));
            dialog_->setCancelButton(nullptr);
            dialog_->setWindowModality(Qt::WindowModal);
            dialog_->setMinimumDuration(0);
            // Otherwise reaching the maximum would hide the dialog before extraction has returned.
            dialog_->setAutoClose(false);
            dialog_->setAutoReset(false);
        }
        // 64 entries of 1 MiB together weigh 2 MiB; with 32 entries and 256 KiB done that is 768
        // of 2048 KiB, step 375.
        const double total = static_cast<double>(p.bytes_total) + static_cast<double>(p.entries_total) * ENTRY_WEIGHT;
        const double done = static_cast<double>(p.bytes_done) + static_cast<double>(p.entries_done) * ENTRY_WEIGHT;
        const int value = total > 0 ? static_cast<int>(STEPS * std::min(1.0, done / total)) : 0;
        dialog_->setLabelText(QStringLiteral("Rozpakowywanie pakietu… (%1 z %2 plików)")
                                  .arg(p.entries_done)
                                  .arg(p.entries_total));
        // A window-modal dialog lets the event loop run here, so it is drawn.
        dialog_->setValue(value);
    }

private:
    QWidget* parent_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace

void extract_package_with_progress(QWidget* parent, const std::filesystem::path& package,
                                   const std::filesystem::path& dest) {
    const BusyCursor busy;
    ProgressShown shown(parent);
    ZipArchive(package).extract_all(dest, [&](const ExtractProgress& p) { shown.update(p); });
}

}  // namespace heliodex
