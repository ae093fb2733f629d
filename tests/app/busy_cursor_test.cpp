// The busy pointer while a package opens, gone again after it, whether the
// open succeeds or fails; the progress dialog of a long open.
#include "app_fixtures.h"
#include "modal_watcher.h"
#include "open_progress.h"
#include "sample_package.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QListWidget>
#include <QProgressBar>
#include <QProgressDialog>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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
    std::function<void(QProgressDialog*)> on_value;  // told at every step too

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
        if (on_value) on_value(dialog);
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

// Cancelling a long open, by "Anuluj", Escape or closing the dialog, at the
// extraction or the reading of the project: the open stops at the next report
// of its progress, removes what it wrote and shows no box; the report shown
// before stays as it was, and a window that showed none stays empty.
TEST(OpenProgressDialog, CancelStopsTheOpenAndKeepsThePreviousReport) {
    QTemporaryDir packages;
    ModalWatcher watcher;
    const QString previous = write_package(packages, small_package(), "poprzedni.solpak");
    // Many entries to extract, and a project long enough to report its reading.
    tools::PackageBuilder big;
    big.add("manifest.json", R"({"site_name": "Duży"})");
    std::string project = R"({"panels": [)";
    for (int i = 0; i < 40000; ++i) {
        project += (i ? R"(,{"panel_id": "P)" : R"({"panel_id": "P)") + std::to_string(i) +
                   R"(", "priority": "P3", "defect": "Hot-spot", "v": [1, 2, 3, 4, 5, 6, 7, 8]})";
    }
    big.add("data/project.json", project + "]}");
    for (int i = 0; i < 200; ++i) big.add("media/" + std::to_string(i) + ".bin", std::string(64 << 10, char(i)), false);
    const QString path = write_package(packages, big, "duzy.solpak");

    const auto click_cancel = [](QProgressDialog* d) {
        QPushButton* button = nullptr;
        for (QPushButton* b : d->findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("Anuluj")) button = b;
        }
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
    };
    const auto press_escape = [](QProgressDialog* d) {
        QCoreApplication::postEvent(d, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    };
    const auto close_dialog = [](QProgressDialog* d) { QMetaObject::invokeMethod(d, &QWidget::close, Qt::QueuedConnection); };
    struct Case {
        const char* name;
        const char* step;  // the start of the dialog's text when the user cancels
        std::function<void(QProgressDialog*)> cancel;
        bool shown_before;  // a report was open before
    };
    const Case cases[] = {
        {"Anuluj while extracting", "Rozpakowywanie", click_cancel, true},
        {"Escape while extracting", "Rozpakowywanie", press_escape, true},
        {"closing the dialog while reading the project", "Wczytywanie", close_dialog, true},
        {"Anuluj while reading the project", "Wczytywanie", click_cancel, true},
        {"Anuluj in the first open", "Rozpakowywanie", click_cancel, false},
    };
    const int delay = std::exchange(OpenProgress::SHOW_AFTER_MS, 0);
    const int every = std::exchange(OpenProgress::UPDATE_EVERY_MS, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remove_settings();
        auto window = make_window(packages.path());
        window->show();
        if (c.shown_before) window->load_report_path(previous);
        const QString site = window->site_label->text();
        const QString status = window->statusBar()->currentMessage();
        const QString dir = window->temp_dir ? window->temp_dir->path() : QString();
        const auto* shown_project = window->project.get();
        const QString settings = read_settings_text();

        // The user cancels once the dialog names the step; the open goes on
        // until it sees the cancel among the events.
        QString cancelled_dir;
        QStringList texts_after;
        ProgressTexts seen;
        seen.on_value = [&](QProgressDialog* d) {
            if (!cancelled_dir.isEmpty()) {
                texts_after << d->labelText();
                return;
            }
            if (!d->labelText().startsWith(QString::fromUtf8(c.step))) return;
            cancelled_dir = window->opening_dir();
            c.cancel(d);
        };
        watcher.clear();
        window->load_report_path(path);

        ASSERT_FALSE(cancelled_dir.isEmpty()) << seen.texts.join(" | ").toStdString();
        // Stopped at once: at most the report that saw the cancel, in the same step.
        EXPECT_LE(texts_after.size(), 1) << texts_after.join(" | ").toStdString();
        for (const QString& t : texts_after) EXPECT_TRUE(t.startsWith(QString::fromUtf8(c.step))) << t.toStdString();
        for (const SeenBox& b : watcher.seen()) EXPECT_NE(b.title, QStringLiteral("Błąd pliku")) << b.text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(cancelled_dir));
        EXPECT_EQ(window->site_label->text(), site);
        EXPECT_EQ(window->statusBar()->currentMessage(), status);
        EXPECT_EQ(window->project.get(), shown_project);
        EXPECT_EQ(read_settings_text(), settings);
        if (c.shown_before) {
            ASSERT_TRUE(window->temp_dir);
            EXPECT_EQ(window->temp_dir->path(), dir);
            EXPECT_TRUE(QFileInfo::exists(QDir(dir).filePath("data/project.json")));
            EXPECT_EQ(window->list->count(), 1);
        } else {
            EXPECT_FALSE(window->temp_dir);
            EXPECT_EQ(window->list->count(), 0);
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(qobject_cast<QProgressDialog*>(w) && w->isVisible());
        }
    }
    OpenProgress::SHOW_AFTER_MS = delay;
    OpenProgress::UPDATE_EVERY_MS = every;
}
