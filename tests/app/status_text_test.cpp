/*
 * Checks that the status bar's standing text outlives whatever briefly covers or clears it:
 * browsed menus, a status tip, a timed message and an explicit clear. One table of actions runs
 * twice on the same live window, first with the ready prompt and then with the name of an opened
 * report. Each action has to hand back the text it found, so the next one starts from the same
 * state.
 */
#include "app_fixtures.h"
#include "modal_watcher.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace heliodex;
using namespace heliodex::test;

namespace {

const QString kReady = QStringLiteral("Gotowy — wybierz Otwórz raport i wskaż plik .solpak");

// Opens the menu bar's menu `index` with a click, moves the pointer over each
// of its entries and closes it with Escape, as a user browsing the menus does.
void browse_menu(MainWindow& window, int index) {
    QMenuBar* bar = window.menuBar();
    QAction* title = bar->actions().at(index);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
    QMenu* menu = title->menu();
    // A failed ASSERT leaves only this helper, which has to return void for it; the caller's loop
    // still goes on to the next menu.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    for (QAction* entry : menu->actions()) {
        QTest::mouseMove(menu, menu->actionGeometry(entry).center());
        // Runs the event loop, so the hover is handled before the pointer moves on.
        QTest::qWait(30);
    }
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    QTest::qWait(30);
}

}  // namespace

TEST(StatusText, StaysUntilAnOpenReplacesIt) {
    QTemporaryDir packages;
    ModalWatcher watcher;
    auto window = make_window(packages.path());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();

    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const std::vector<Case> cases = {
        {"each menu opened, browsed and closed",
         [&] {
             for (int i = 0; i < window->menuBar()->actions().size(); ++i) browse_menu(*window, i);
         }},
        {"a status tip shown and cleared",
         [&] {
             QAction own(QStringLiteral("x"), window.get());
             own.setStatusTip(QStringLiteral("Podpowiedź"));
             own.showStatusText(window.get());
             EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Podpowiedź"));
             // An empty tip takes the bar's message away, which is the moment the standing text
             // has to come back.
             own.setStatusTip(QString());
             own.showStatusText(window.get());
         }},
        {"a message with a time-out",
         [&] {
             window->statusBar()->showMessage(QStringLiteral("Chwilowy komunikat"), 50);
             // Waits for the time-out to pass, however loaded the machine.
             EXPECT_TRUE(QTest::qWaitFor(
                 [&] { return window->statusBar()->currentMessage() != QStringLiteral("Chwilowy komunikat"); }, 10000));
         }},
        {"the bar cleared", [&] { window->statusBar()->clearMessage(); }},
    };
    const QString opened = QStringLiteral("Otwarty raport: a.solpak");
    for (const QString& expected : {kReady, opened}) {
        // Only the second pass opens a report, so all cases have already run once with none open.
        if (expected == opened) window->load_report_path(write_package(packages, good_package(), "a.solpak"));
        for (const Case& c : cases) {
            // Stops the test if the text is already wrong before the action, since later cases
            // would only repeat that failure.
            ASSERT_EQ(window->statusBar()->currentMessage(), expected) << c.name;
            c.act();
            EXPECT_EQ(window->statusBar()->currentMessage(), expected) << c.name;
        }
    }
}
