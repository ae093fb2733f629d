// The busy pointer while a package opens, gone again after it, whether the
// open succeeds or fails; the progress dialog of a long open.
#include "app_fixtures.h"
#include "modal_watcher.h"
#include "open_progress.h"
#include "sample_package.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QListWidget>
#include <QProgressBar>
#include <QProgressDialog>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace heliodex;
using namespace heliodex::test;

namespace {

tools::PackageBuilder small_package() {
    tools::PackageBuilder b;
    b.add("manifest.json", R"({"site_name": "Kursor"})")
        .add("data/project.json", R"({"panels": [
            {"panel_id": "A", "table_id": "T1", "row": 1, "col": 1, "priority": "P3", "defect": "Hot-spot",
             "polygon_2d": [[100, 100], [160, 100], [160, 140], [100, 140]]}]})");
    return b;
}

TEST(BusyCursor, ShownWhileOpeningAndGoneAfter) {
    QTemporaryDir packages;
    ModalWatcher watcher;
    auto window = make_window(packages.path());
    window->show();
    std::vector<Qt::CursorShape> seen;
    // The defect list fills while the open runs (its model reports the rows
    // even while the list itself is kept quiet).
    QObject::connect(window->list->model(), &QAbstractItemModel::rowsInserted, window.get(), [&] {
        const QCursor* c = QGuiApplication::overrideCursor();
        seen.push_back(c ? c->shape() : Qt::ArrowCursor);
    });
    window->load_report_path(write_package(packages, small_package(), "kursor.solpak"));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), Qt::WaitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A failed open shows its box with the ordinary pointer, and leaves none behind.
    const QString broken = packages.filePath("zepsuty.solpak");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("to nie jest archiwum");
    }
    std::vector<const QCursor*> during_box;
    watcher.set_answer([&](QWidget* box) {
        during_box.push_back(QGuiApplication::overrideCursor());
        box->close();
    });
    window->load_report_path(broken);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_EQ(during_box.size(), 1u);
    EXPECT_EQ(during_box[0], nullptr);
}

// Records the texts a progress dialog shows, from its appearance on at every
// step of its bar.
class ProgressTexts : public QObject {
public:
    ProgressTexts() { qApp->installEventFilter(this); }
    ~ProgressTexts() override { qApp->removeEventFilter(this); }
    QStringList texts;
    std::vector<int> values;  // of the bar, at every step

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QProgressDialog*>(watched);
        if (event->type() == QEvent::Show && dialog) {
            record(dialog);
            if (auto* bar = dialog->findChild<QProgressBar*>()) {
                connect(bar, &QProgressBar::valueChanged, this, [this, dialog] { record(dialog); });
            }
        }
        return false;
    }

private:
    void record(QProgressDialog* dialog) {
        if (texts.isEmpty() || texts.back() != dialog->labelText()) texts << dialog->labelText();
        values.push_back(dialog->value());
    }
};

TEST(OpenProgressDialog, NamesEachStepOfALongOpen) {
    QTemporaryDir packages;
    auto window = make_window(packages.path());
    window->show();
    const QString farm = packages.filePath("farma.solpak");
    // Enough records for the reading of the project to report its progress.
    tools::write_sample_package(farm.toStdString(), tools::large_farm(8000));

    {
        // An open that takes less than the delay shows no dialog.
        ProgressTexts seen;
        window->load_report_path(write_package(packages, small_package(), "maly.solpak"));
        EXPECT_TRUE(seen.texts.isEmpty()) << seen.texts.join(" | ").toStdString();
    }

    // Every open is a long one now, and each report of progress is shown.
    const int delay = std::exchange(OpenProgress::SHOW_AFTER_MS, 0);
    const int every = std::exchange(OpenProgress::UPDATE_EVERY_MS, 0);
    ProgressTexts seen;
    window->load_report_path(farm);
    OpenProgress::SHOW_AFTER_MS = delay;
    OpenProgress::UPDATE_EVERY_MS = every;
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Otwarty raport: farma.solpak"));

    const QStringList& t = seen.texts;
    ASSERT_GE(t.size(), 3) << t.join(" | ").toStdString();
    EXPECT_TRUE(t.front().startsWith(QStringLiteral("Rozpakowywanie pakietu… ("))) << t.front().toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("Wczytywanie projektu…"))) << t.join(" | ").toStdString();
    // One bar for the whole open: it only moves on.
    EXPECT_TRUE(std::is_sorted(seen.values.begin(), seen.values.end()));
    EXPECT_GT(seen.values.size(), 3u);
    EXPECT_EQ(t.back(), QStringLiteral("Przygotowywanie mapy i listy usterek…"));
    // The dialog is gone with the open.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(qobject_cast<QProgressDialog*>(w) && w->isVisible());
    }
}

}  // namespace
