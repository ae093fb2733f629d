// Room for what matters in a small window: the defect list keeps its rows
// while the library gives way, the site name ends in "…" with the whole name
// in its tooltip, and the colour legend folds to its title.
#include "app_fixtures.h"
#include "elided_label.h"
#include "layer_legend.h"
#include "library_split.h"
#include "map2d_view.h"
#include "modal_watcher.h"
#include "sample_package.h"
#include "startup.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace heliodex;
using namespace heliodex::test;

namespace {

const char* const kLongSite = "Farma fotowoltaiczna Zielona Dolina — etap II, sektor północno-wschodni przy drodze";

class Room : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The program's own style sheet: every size below depends on it.
        setup_application(*qApp);
        packages_ = new QTemporaryDir;
        tools::SampleOptions options;
        options.with_model = false;
        options.with_images = false;
        options.site_name = kLongSite;
        tools::write_sample_package(std::filesystem::path(package().toStdString()), options);
    }
    static void TearDownTestSuite() { delete packages_; }
    static QString package() { return packages_->filePath("farma.solpak"); }

    std::unique_ptr<MainWindow> open_at(QSize size) { return open_window_at(packages_->path(), package(), size); }
    static void settle() { QTest::qWait(60); }
    static void resize(MainWindow& window, QSize size) {
        window.resize(size);
        settle();
    }

    // Rows of the defect list drawn whole.
    static int whole_rows(const QListWidget& list) {
        int n = 0;
        for (int i = 0; i < list.count(); ++i) {
            if (list.viewport()->rect().contains(list.visualItemRect(list.item(i)))) ++n;
        }
        return n;
    }
    // A drag of the handle between the library and the defects by `dy`.
    static void drag_handle(LibrarySplit& split, int dy) {
        QWidget* handle = split.handle(1);
        const QPoint from = handle->rect().center();
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent e(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(handle, &e);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step) send(QEvent::MouseMove, from + QPoint(0, dy * step / 4), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, from + QPoint(0, dy), Qt::NoButton);
        settle();
    }

    static QTemporaryDir* packages_;
    ModalWatcher watcher;
};

QTemporaryDir* Room::packages_ = nullptr;

}  // namespace

TEST_F(Room, TheDefectListKeepsFiveRowsAndTheLibraryGivesWayDownToItsButtons) {
    const struct {
        QSize size;
        bool library_shown;
    } cases[] = {{{1180, 720}, false}, {{1500, 900}, true}, {{1920, 1080}, true}};
    for (const auto& c : cases) {
        const std::string where = std::to_string(c.size.width()) + "x" + std::to_string(c.size.height());
        auto window = open_at(c.size);
        ASSERT_EQ(window->size(), c.size) << where;
        ASSERT_GE(window->list->count(), 2 * LibrarySplit::DEFECT_ROWS) << where;
        EXPECT_GE(whole_rows(*window->list), LibrarySplit::DEFECT_ROWS) << where;
        // The library is there whole, its list at its least height, or
        // folded away; its buttons are shown whole either way.
        EXPECT_EQ(window->library_split->library_folded(), !c.library_shown) << where;
        EXPECT_EQ(window->library_list->visibleRegion().boundingRect().height() >= window->library_list->minimumHeight(),
                  c.library_shown)
            << where;
        for (QPushButton* b : {window->compare_btn, window->refresh_btn}) {
            EXPECT_TRUE(b->isVisible()) << where;
            EXPECT_EQ(b->visibleRegion().boundingRect(), b->rect()) << where << " " << b->text().toStdString();
        }
        // The pane never asks for more than the window gives it.
        QWidget* left = window->findChild<QSplitter*>()->widget(0);
        EXPECT_LE(left->minimumSizeHint().height(), left->height()) << where;
    }
}

TEST_F(Room, TheLibraryComesBackWithRoomUnlessTheUserFoldedIt) {
    auto window = open_at({1180, 720});
    LibrarySplit& split = *window->library_split;
    ASSERT_TRUE(split.library_folded());
    // Folded for want of room: back as soon as the window has room.
    resize(*window, {1500, 900});
    EXPECT_FALSE(split.library_folded());
    EXPECT_GE(window->library_list->height(), window->library_list->minimumHeight());

    // Folded by the user: the defects take its room, and it stays folded
    // in a larger window...
    const int rows = whole_rows(*window->list);
    drag_handle(split, -600);
    EXPECT_TRUE(split.library_folded());
    EXPECT_GT(whole_rows(*window->list), rows + 1);
    resize(*window, {1920, 1080});
    EXPECT_TRUE(split.library_folded());
    // ...until the user drags it open again; the list never below its least height.
    drag_handle(split, 300);
    EXPECT_FALSE(split.library_folded());
    EXPECT_GE(window->library_list->height(), window->library_list->minimumHeight());
    EXPECT_GE(whole_rows(*window->list), LibrarySplit::DEFECT_ROWS);
    // No drag makes the defect list give up its rows.
    drag_handle(split, 2000);
    EXPECT_GE(whole_rows(*window->list), LibrarySplit::DEFECT_ROWS);
}

TEST_F(Room, TheSiteNameEndsInAnEllipsisWithTheWholeNameInItsTooltip) {
    auto window = open_at({1180, 720});
    auto* label = qobject_cast<ElidedLabel*>(window->site_label);
    ASSERT_TRUE(label);
    const QString whole = QString::fromUtf8(kLongSite);
    EXPECT_EQ(label->text(), whole);  // what the rest of the window reads
    const QString small = label->shown_text();
    EXPECT_TRUE(small.endsWith(QChar(0x2026))) << small.toStdString();
    EXPECT_TRUE(whole.startsWith(small.chopped(1))) << small.toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(small), label->contentsRect().width());
    EXPECT_EQ(label->toolTip(), whole);
    // The header's buttons keep their room.
    EXPECT_LE(label->geometry().right(), window->open_btn->mapTo(label->parentWidget(), QPoint()).x());

    // Wider: elided anew, longer.
    resize(*window, {1920, 1080});
    const QString wide = label->shown_text();
    EXPECT_GT(wide.size(), small.size());
    EXPECT_TRUE(wide.endsWith(QChar(0x2026)) || wide == whole);

    // A name that fits is shown whole, without a tooltip.
    label->setText(QStringLiteral("Farma"));
    settle();
    EXPECT_EQ(label->shown_text(), QStringLiteral("Farma"));
    EXPECT_TRUE(label->toolTip().isEmpty());
    // The tooltip a hover shows is the whole name, even right after a change.
    label->setText(whole);
    QHelpEvent hover(QEvent::ToolTip, label->rect().center(), label->mapToGlobal(label->rect().center()));
    QApplication::sendEvent(label, &hover);
    EXPECT_EQ(label->toolTip(), whole);
    QToolTip::hideText();
}

// Until the user folds or unfolds it, the legend is folded while its view
// is smaller than FOLD_RATIO times its own area.
TEST_F(Room, TheLegendStartsFoldedInASmallView) {
    Map2DView view;
    view.show();
    LayerLegend legend(&view);
    legend.set_content(map_legend(QStringLiteral("Defekty")));  // the tallest legend of the map
    legend.set_active(true);
    const QSize full = legend.unfolded_size();
    const qint64 threshold = LayerLegend::FOLD_RATIO * qint64(full.width()) * full.height();
    for (const QSize size : {QSize(420, 300), QSize(1000, 800), QSize(500, 260), QSize(900, 700)}) {
        view.resize(size);
        QTest::qWait(20);
        const QSize v = view.viewport()->size();
        const bool small = qint64(v.width()) * v.height() < threshold;
        EXPECT_EQ(small, size.width() < 600) << size.width();  // the table has both kinds
        EXPECT_EQ(legend.folded(), small) << size.width();
        EXPECT_EQ(legend.size().height() < full.height() / 3, small) << size.width();
        EXPECT_TRUE(legend.isVisible());
        EXPECT_EQ(legend.geometry().bottom(), view.viewport()->geometry().bottom() - LayerLegend::MARGIN);
    }
}

TEST_F(Room, TheMapsLegendFoldsToItsTitleWithAClick) {
    auto window = open_at({1180, 720});
    window->layer_mode->setCurrentText(QStringLiteral("Defekty"));
    settle();
    auto* legends = window->findChild<LayerLegends*>();
    ASSERT_TRUE(legends);
    LayerLegend* legend = legends->map_legend_widget;
    auto small_view = [&] {
        const QSize v = window->map2d->viewport()->size();
        const QSize s = legend->unfolded_size();
        return qint64(v.width()) * v.height() < LayerLegend::FOLD_RATIO * qint64(s.width()) * s.height();
    };
    auto expect_placed = [&](const char* when) {
        ASSERT_TRUE(legend->isVisible()) << when;
        const QRect viewport = window->map2d->viewport()->geometry();
        EXPECT_EQ(legend->geometry().left(), viewport.left() + LayerLegend::MARGIN) << when;
        EXPECT_EQ(legend->geometry().bottom(), viewport.bottom() - LayerLegend::MARGIN) << when;
    };
    EXPECT_EQ(legend->folded(), small_view());  // the rule, in the window at its least size
    resize(*window, {1920, 1080});
    ASSERT_FALSE(small_view());
    EXPECT_FALSE(legend->folded());
    EXPECT_EQ(legend->size(), legend->unfolded_size());
    expect_placed("large");

    // A click on the title, where the pointer finds the fold button over
    // the legend (the legend lets clicks through), folds it to the title...
    const QPoint title = legend->geometry().topLeft() + QPoint(legend->width() / 2, 10);
    QWidget* under = window->map2d->childAt(title);
    ASSERT_EQ(under, legend->fold_button());
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window->map2d, title));
    EXPECT_TRUE(legend->folded());
    EXPECT_LT(legend->height() * 3, legend->unfolded_size().height());
    expect_placed("folded by the user");
    // ...which holds while the view changes size.
    resize(*window, {1500, 900});
    EXPECT_TRUE(legend->folded());
    // Another click unfolds it; below its title it still lets clicks through.
    QTest::mouseClick(legend->fold_button(), Qt::LeftButton);
    EXPECT_FALSE(legend->folded());
    EXPECT_EQ(legend->size(), legend->unfolded_size());
    expect_placed("unfolded by the user");
    const QPoint entries = legend->geometry().center() + QPoint(0, legend->height() / 4);
    EXPECT_EQ(window->map2d->childAt(entries), window->map2d->viewport());
    resize(*window, {1180, 720});
    EXPECT_FALSE(legend->folded());
}
