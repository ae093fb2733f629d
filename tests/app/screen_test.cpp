// The window on the screen it opens on; run once as it is and once more with
// the toolkit's scale factor at 2 (see CMakeLists.txt).
#include "app_fixtures.h"
#include "modal_watcher.h"

#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace heliodex;
using namespace heliodex::test;

TEST(Screen, TheWindowFitsTheScreenAndTheLogoIsDrawnAtItsScale) {
    QTemporaryDir packages;
    ModalWatcher watcher;
    auto window = make_window(packages.path());
    const QSize room = window->screen()->availableGeometry().size();
    const qreal ratio = window->devicePixelRatio();
    EXPECT_EQ(window->size(), QSize(1500, 900).boundedTo(room));
    EXPECT_EQ(window->minimumSize(), QSize(1180, 720).boundedTo(room));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(window->screen()->availableGeometry().contains(window->geometry())) << room.width() << "x" << room.height();

    window->load_report_path(write_package(packages, good_package(), "a.solpak"));
    const QPixmap logo = window->logo->pixmap();
    ASSERT_FALSE(logo.isNull());
    // 230 x 90 logical pixels at most, one side full; the image has a device
    // pixel for each device pixel of the screen.
    EXPECT_DOUBLE_EQ(logo.deviceIndependentSize().width(), 230);
    EXPECT_NEAR(logo.deviceIndependentSize().height(), 230.0 / 3, 1);
    EXPECT_EQ(logo.devicePixelRatio(), ratio);
    EXPECT_EQ(logo.width(), qRound(230 * ratio));
}
