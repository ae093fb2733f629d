/*
 * Loads a generated sample report into the main window and checks that the defect list, the panel
 * card, the 2D map and the window's selected panel agree after a selection by key, mouse, map
 * signal or direct call. The package is written once for the whole suite, and each test then gets
 * a fresh window that has loaded it. The fixture's helpers reduce the views to panel ids, so the
 * tests can compare them as strings.
 */
#include "app_fixtures.h"
#include "map2d_view.h"
#include "modal_watcher.h"
#include "panel_card.h"
#include "panel_rules.h"
#include "sample_package.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace heliodex;
using namespace heliodex::test;

namespace {

class Selection : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        packages_ = new QTemporaryDir;
        tools::SampleOptions options;
        options.with_model = false;
        options.with_images = false;  // the card's boxes are tall enough without them
        tools::write_sample_package(std::filesystem::path(package().toStdString()), options);
    }
    static void TearDownTestSuite() { delete packages_; }
    static QString package() { return packages_->filePath("farma.solpak"); }
    void SetUp() override {
        window = make_window(packages_->path());
        window->show();
        // A fatal failure in SetUp keeps the test body from running, so the bodies can rely on a
        // visible window and a filled list.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->load_report_path(package());
        // The tests take rows 0 to 3 by number without checking them again.
        ASSERT_GE(window->list->count(), 6);
    }
    QString card_id() const { return window->card->title->text(); }
    // An entry's text starts with the panel id; if the separator is missing, section() gives the
    // whole text and the comparison fails.
    QString entry_id(int row) const { return window->list->item(row)->text().section(QStringLiteral("  •  "), 0, 0); }
    QString map_selection() const { return window->map2d->selected_panel_id.value_or(QString()); }
    // Gives the pointer held by the loaded project itself, so a test can compare identity with
    // selected_panel. An unknown id gives a null pointer.
    JsonPtr panel(const QString& id) const {
        for (const JsonPtr& p : project_panels(window->project)) {
            if (QString::fromStdString(panel_id_text(*p)) == id) return p;
        }
        return {};
    }
    static QTemporaryDir* packages_;
    // Declared before the window and so destroyed after it, which keeps the watcher alive while
    // the window closes.
    ModalWatcher watcher;
    std::unique_ptr<MainWindow> window;
};

QTemporaryDir* Selection::packages_ = nullptr;

}  // namespace

TEST_F(Selection, TheKeysInTheDefectListSelectAsAClickDoes) {
    const int last = window->list->count() - 1;
    struct Step {
        const char* what;
        Qt::Key key;
        std::function<int(int)> row;  // the current row after the key, from the one before
    };
    // The steps build on each other: each starts from the row the last one left. Home comes before
    // Page Down so that there are rows left to move down to.
    const std::vector<Step> steps = {
        {"Down", Qt::Key_Down, [](int r) { return r + 1; }},
        {"Down", Qt::Key_Down, [](int r) { return r + 1; }},
        {"Up", Qt::Key_Up, [](int r) { return r - 1; }},
        {"End", Qt::Key_End, [&](int) { return last; }},
        {"Home", Qt::Key_Home, [](int) { return 0; }},
        {"Page Down", Qt::Key_PageDown, [](int r) { return r; }},  // somewhere further down
    };
    window->list->setFocus();
    for (const Step& s : steps) {
        const int before = window->list->currentRow();
        QTest::keyClick(window->list, s.key);
        const int now = window->list->currentRow();
        // How far a page goes depends on the height of the list, so Page Down is held to moving
        // forward and its row function is not used.
        if (s.key != Qt::Key_PageDown) EXPECT_EQ(now, s.row(before)) << s.what;
        else EXPECT_GT(now, before) << s.what;
        EXPECT_EQ(card_id(), entry_id(now)) << s.what;
        EXPECT_EQ(map_selection(), entry_id(now)) << s.what;
        EXPECT_EQ(window->selected_panel.get(), panel(entry_id(now)).get()) << s.what;
    }
}

TEST_F(Selection, AClickSelectsOnce) {
    // visualItemRect() is in viewport coordinates, which is why the mouse events go to the
    // viewport and not to the list.
    const QRect rect = window->list->visualItemRect(window->list->item(2));
    const JsonPtr before = window->selected_panel;
    // The press moves the current entry; only the click selects, and once.
    QTest::mousePress(window->list->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(window->selected_panel.get(), before.get());
    QTest::mouseRelease(window->list->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(card_id(), entry_id(2));
}

TEST_F(Selection, TheListFollowsTheMapAndShowsNothingForAPanelWithoutEntry) {
    struct Case {
        const char* what;
        std::function<QString()> pick;  // selects a panel the way a view does; gives its id
        int row;                        // the entry made current, -1 for none
    };
    const QString third = entry_id(3);
    QString sound;
    for (const JsonPtr& p : project_panels(window->project)) {
        if (!is_defect(*p)) {
            sound = QString::fromStdString(panel_id_text(*p));
            break;
        }
    }
    ASSERT_FALSE(sound.isEmpty());
    // The order matters: cases with a row alternate with cases without one, so each has to undo
    // what the one before left in the list.
    const std::vector<Case> cases = {
        {"a defect picked on the map", [&] { emit window->map2d->panelClicked(panel(third)); return third; }, 3},
        {"a sound panel picked on the map", [&] { emit window->map2d->panelClicked(panel(sound)); return sound; }, -1},
        {"the first defect again", [&] { emit window->map2d->panelClicked(panel(entry_id(0))); return entry_id(0); }, 0},
        {"a sound panel picked in 3D", [&] { window->show_panel(panel(sound)); return sound; }, -1},
    };
    for (const Case& c : cases) {
        const QString id = c.pick();
        EXPECT_EQ(card_id(), id) << c.what;
        EXPECT_EQ(window->list->currentRow(), c.row) << c.what;
        // Qt keeps the current row and the selected items apart, so a cleared current row alone
        // would not prove that no entry is still highlighted.
        EXPECT_EQ(window->list->selectedItems().size(), c.row >= 0 ? 1 : 0) << c.what;
        // Making an entry current selects nothing of its own accord.
        EXPECT_EQ(map_selection(), id) << c.what;
    }
}

TEST_F(Selection, ANewPanelShowsTheCardFromItsTop) {
    window->resize(1180, 720);
    QTest::qWait(50);
    QScrollBar* bar = window->card->verticalScrollBar();
    // Without a scroll range the value would be 0 throughout and the checks below would prove
    // nothing.
    ASSERT_GT(bar->maximum(), 0);
    window->list_clicked(window->list->item(0));
    bar->setValue(bar->maximum());
    window->list_clicked(window->list->item(0));  // the same panel again: the reader's place stays
    EXPECT_EQ(bar->value(), bar->maximum());
    window->list_clicked(window->list->item(1));
    EXPECT_EQ(bar->value(), 0);
    // Scrolled away from the top again, so that the 0 below is the effect of the pick on the map.
    bar->setValue(bar->maximum() / 2);
    emit window->map2d->panelClicked(panel(entry_id(2)));
    EXPECT_EQ(bar->value(), 0);
}
