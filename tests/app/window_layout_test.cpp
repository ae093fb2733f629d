#include "app_fixtures.h"
#include "modal_watcher.h"
#include "panel_card.h"
#include "sample_package.h"
#include "startup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

using namespace heliodex;
using namespace heliodex::test;

namespace {

class WindowLayout : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The program's own style sheet: it sets the fonts, paddings and
        // borders every size below depends on.
        setup_application(*qApp);
        packages_ = new QTemporaryDir;
        tools::SampleOptions options;
        options.with_model = false;
        options.with_images = false;
        tools::write_sample_package(std::filesystem::path(package().toStdString()), options);
    }
    static void TearDownTestSuite() { delete packages_; }
    static QString package() { return packages_->filePath("farma.solpak"); }

    // A window opened at `size` with the sample farm loaded.
    std::unique_ptr<MainWindow> open_at(QSize size) { return open_window_at(packages_->path(), package(), size); }
    static QList<int> pane_widths(MainWindow& window) { return window.findChild<QSplitter*>()->sizes(); }

    static QTemporaryDir* packages_;
    ModalWatcher watcher;
};

QTemporaryDir* WindowLayout::packages_ = nullptr;

// Every control a user reads or presses is shown whole: not narrower than its
// text needs and not cut by the pane or the window.
// A control inside a part of the window folded to nothing (the library at the
// smallest size) is not on screen to be cut.
bool folded_away(const QWidget* w, const MainWindow& window) {
    for (const QWidget* p = w->parentWidget(); p && p != &window; p = p->parentWidget()) {
        if (p->height() == 0) return true;
    }
    return false;
}

void expect_controls_whole(MainWindow& window, const std::string& where) {
    QList<QWidget*> controls;
    for (auto* w : window.findChildren<QPushButton*>()) controls << w;
    for (auto* w : window.findChildren<QCheckBox*>()) controls << w;
    for (auto* w : window.findChildren<QComboBox*>()) controls << w;
    int checked = 0;
    for (QWidget* w : controls) {
        if (!w->isVisibleTo(&window) || folded_away(w, window)) continue;
        const std::string name = where + " " + (qobject_cast<QPushButton*>(w) ? qobject_cast<QPushButton*>(w)->text()
                                                : qobject_cast<QCheckBox*>(w)   ? qobject_cast<QCheckBox*>(w)->text()
                                                                                : w->objectName())
                                                   .toStdString();
        EXPECT_GE(w->width(), w->sizeHint().width()) << name;
        // The card scrolls: its controls are brought into view by scrolling.
        if (window.card->isAncestorOf(w)) continue;
        EXPECT_EQ(w->visibleRegion().boundingRect(), w->rect()) << name;
        ++checked;
    }
    EXPECT_GE(checked, 16) << where;  // header 7, library 2, controls 7
}

}  // namespace

TEST_F(WindowLayout, EveryPaneAndControlFitsAtEverySizeInBothViews) {
    const QSize sizes[] = {{1180, 720}, {1500, 900}, {1920, 1080}};
    for (QSize size : sizes) {
        auto window = open_at(size);
        QList<int> first;
        for (const char* view : {"Mapa 2D", "Model 3D", "Mapa 2D"}) {
            const std::string where = std::to_string(size.width()) + "x" + std::to_string(size.height()) + " " + view;
            window->view_mode->setCurrentText(QString::fromUtf8(view));
            QTest::qWait(30);
            ASSERT_EQ(window->size(), size) << where;
            const QList<int> widths = pane_widths(*window);
            // The view's own controls never change how the window is shared.
            if (first.isEmpty()) first = widths;
            EXPECT_EQ(widths, first) << where;
            auto* splitter = window->findChild<QSplitter*>();
            for (int i = 0; i < 3; ++i) {
                QWidget* pane = splitter->widget(i);
                EXPECT_GE(pane->width(), pane->minimumSizeHint().width()) << where << " pane " << i;
            }
            // The card is at least as wide as the smallest box of its images.
            EXPECT_GE(window->card->viewport()->width() - 42, 240) << where;
            EXPECT_GE(window->card->_available_image_width(), 240) << where;
            expect_controls_whole(*window, where);
        }
    }
}

TEST_F(WindowLayout, TheSplitIsTheSpecifiedOneWhereTheWindowHasRoom) {
    auto at_1500 = open_at({1500, 900});
    auto at_1920 = open_at({1920, 1080});
    for (const char* view : {"Mapa 2D", "Model 3D"}) {
        for (MainWindow* window : {at_1500.get(), at_1920.get()}) {
            window->view_mode->setCurrentText(QString::fromUtf8(view));
            QTest::qWait(30);
            const QList<int> w = pane_widths(*window);
            const double total = w[0] + w[1] + w[2];
            const int left_min = window->findChild<QSplitter*>()->widget(0)->minimumSizeHint().width();
            // 250 : 760 : 520, with the library pane never below what its
            // buttons need (a font wider than the intended one takes more);
            // a window made larger shares its growth in the same proportion.
            EXPECT_NEAR(w[1] / double(w[2]), 760.0 / 520.0, 0.03) << view << " " << window->width();
            if (window == at_1500.get()) {
                EXPECT_LE(w[0], std::max(left_min, int(total * 250 / 1530) + 2)) << view;
                if (left_min < total * 250 / 1530) { EXPECT_NEAR(w[0] / total, 250.0 / 1530.0, 0.005) << view; }
            }
        }
    }
}
