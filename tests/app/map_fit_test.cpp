/*
 * Checks when the 2D map is scaled to fit its view and when it keeps the scale the user left. The
 * fixture opens a one-panel report in a shown window, and its helpers send wheel and mouse events
 * to the map's viewport, resize the window and let the event loop run. The expected scale is never
 * a fixed number: it comes from fitting the same view again at its current size. Each action or
 * resize has to be followed by a settle before the scale is read.
 */
#include "app_fixtures.h"
#include "map2d_view.h"
#include "modal_watcher.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace heliodex;
using namespace heliodex::test;

namespace {

tools::PackageBuilder map_package() {
    tools::PackageBuilder b;
    b.add("manifest.json", R"({"site_name": "Mapa", "maps": {"ir": "maps/ir.png"}})")
        .add("data/project.json", R"({"panels": [
            {"panel_id": "A", "table_id": "T1", "row": 1, "col": 1, "priority": "P3", "defect": "Hot-spot",
             "polygon_2d": [[100, 100], [160, 100], [160, 140], [100, 140]]}]})")
        .add_image("maps/ir.png", 400, 300, QColor(30, 20, 60));
    return b;
}

class MapFitting : public ::testing::Test {
protected:
    void SetUp() override {
        window = make_window(packages.path());
        window->resize(1500, 900);
        window->show();
        // The window is exposed before the report is loaded, so the first fit works on a laid out
        // view.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->load_report_path(write_package(packages, map_package(), "mapa.solpak"));
        settle();
    }
    // Runs the event loop for 60 ms, which also lets short timers fire; handling the pending
    // events once would not wait for those.
    static void settle() { QTest::qWait(60); }
    Map2DView& map() { return *window->map2d; }
    double scale() { return map().transform().m11(); }
    // The scale a fit gives for the view as it is now.
    double fitted_scale() {
        // Fits the real view, reads the scale and puts the earlier transform back, so that asking
        // does not change the scale under test.
        const QTransform shown = map().transform();
        map().fitInView(map().sceneRect(), Qt::KeepAspectRatio);
        const double fitted = scale();
        map().setTransform(shown);
        return fitted;
    }
    bool whole_map_in_view() {
        const QRect shown = map().mapFromScene(map().sceneRect()).boundingRect();
        // Mapping to the view rounds to whole pixels, so a fitted map may stick out by one on each
        // side.
        return map().viewport()->rect().adjusted(-1, -1, 1, 1).contains(shown);
    }
    void resize_to(int w, int h) {
        window->resize(w, h);
        settle();
    }
    void wheel() {
        const QPointF at = map().viewport()->rect().center();
        // An angle of 120 is one notch of an ordinary wheel, in eighths of a degree.
        QWheelEvent e(at, map().viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(map().viewport(), &e);
    }
    void drag(int distance) {
        QWidget* vp = map().viewport();
        const QPointF from(20, 20);
        const QPointF to = from + QPointF(distance, distance);
        QMouseEvent press(QEvent::MouseButtonPress, from, vp->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // A move names no button of its own but reports the left one as held; without that it
        // would be plain hovering.
        QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, to, vp->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &press);
        QApplication::sendEvent(vp, &move);
        QApplication::sendEvent(vp, &release);
    }
    QTemporaryDir packages;
    ModalWatcher watcher;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(MapFitting, ABackSwitchFitsOnceTheLayoutHasSettled) {
    for (QSize size : {QSize(1180, 720), QSize(1500, 900)}) {
        resize_to(size.width(), size.height());
        // Spoils the fit first, so a switch that left the scale alone could not pass.
        map().scale(3, 3);
        window->view_mode->setCurrentText("Model 3D");
        settle();
        window->view_mode->setCurrentText("Mapa 2D");
        settle();
        EXPECT_DOUBLE_EQ(scale(), fitted_scale()) << size.width();
        EXPECT_TRUE(whole_map_in_view()) << size.width();
    }
}

TEST_F(MapFitting, AResizeKeepsTheMapFittedUntilTheUserMovesIt) {
    struct Step {
        const char* what;
        std::function<void()> act;
        bool keeps_fit;
    };
    // The steps build on each other in one window, so their order matters: the fit button has to
    // undo the wheel turn before it, and the view switch the drag.
    const std::vector<Step> steps = {
        {"nothing after the open", [] {}, true},
        {"a click that does not move", [&] { drag(1); }, true},
        {"a turn of the wheel", [&] { wheel(); }, false},
        {"the fit button", [&] { QTest::mouseClick(window->fit_btn, Qt::LeftButton); }, true},
        {"a drag of the map", [&] { drag(40); }, false},
        {"a view switch there and back",
         [&] {
             window->view_mode->setCurrentText("Model 3D");
             window->view_mode->setCurrentText("Mapa 2D");
         },
         true},
        {"an arrow key", [&] { QTest::keyClick(&map(), Qt::Key_Right); }, false},
        {"a label layer turned off", [&] { window->labels_rows->setChecked(false); }, true},
    };
    bool small = false;
    for (const Step& s : steps) {
        s.act();
        settle();
        const double before = scale();
        small = !small;
        // The window starts at 1500x900 and the two sizes alternate, so each step brings a real
        // change of size, the first one to 1180x720.
        resize_to(small ? 1180 : 1500, small ? 720 : 900);
        if (s.keeps_fit) {
            EXPECT_DOUBLE_EQ(scale(), fitted_scale()) << s.what;
            EXPECT_TRUE(whole_map_in_view()) << s.what;
        } else {
            EXPECT_DOUBLE_EQ(scale(), before) << s.what;
            // Guards against a chance match: a kept scale that happened to equal the new fit would
            // prove nothing.
            EXPECT_NE(scale(), fitted_scale()) << s.what;
        }
    }
}
