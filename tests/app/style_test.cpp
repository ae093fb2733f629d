/*
 * Checks the look of widgets by counting pixels in pictures of them: button text enabled and
 * disabled, the combo box arrow, and the scroll bars. Every check compares colours through the
 * same small helpers, and the fixture gives each test a fresh, exposed window to take pictures of.
 */
#include "app_fixtures.h"
#include "modal_watcher.h"
#include "startup.h"

#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace heliodex;
using namespace heliodex::test;

namespace {

// The tolerance applies to each channel apart and leaves room for smoothed edges: a red of 0xf2
// (242) accepts 218 and up, while the dimmed text's 0x5f (95) stays far outside.
bool near(QRgb pixel, QColor colour, int tolerance = 24) {
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// A null area means the whole image. QRect's bottom and right are inclusive, hence <=, and a given
// area has to lie inside the image.
int count(const QImage& image, QColor colour, QRect area = QRect()) {
    if (area.isNull()) area = image.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) n += near(image.pixel(x, y), colour);
    }
    return n;
}

QImage picture(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

class Style : public ::testing::Test {
protected:
    void SetUp() override {
        setup_application(*qApp);
        window = make_window(packages.path());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QTemporaryDir packages;
    ModalWatcher watcher;
    // Declared last, so the window is destroyed before the watcher and the package folder.
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(Style, DisabledButtonsLookDisabled) {
    const QColor text(0xf2, 0xf6, 0xf9);      // an enabled button's text
    const QColor dimmed(0x5f, 0x72, 0x82);    // a disabled one's
    QPushButton* section = window->report_text_buttons.at("summary");
    ASSERT_FALSE(section->isEnabled());
    const QImage off = picture(section);
    EXPECT_EQ(count(off, text), 0);
    EXPECT_GT(count(off, dimmed), 10);
    window->load_report_path(write_package(packages, good_package(), "a.solpak"));
    // The button fetched before the load is used again, so opening a report has to enable that
    // same object.
    ASSERT_TRUE(section->isEnabled());
    const QImage on = picture(section);
    EXPECT_GT(count(on, text), 10);
}

TEST_F(Style, TheComboBoxArrowIsASmallTriangle) {
    const QColor arrow(0xd7, 0xe0, 0xe6);
    for (QComboBox* box : {window->view_mode, window->layer_mode}) {
        const QImage image = picture(box);
        // Only the rightmost 30 pixels are searched, which keeps the box's own text out of the
        // count.
        const QRect drop(image.width() - 30, 0, 30, image.height());
        // Rows of the arrow, top to bottom, and how many of its pixels each has.
        std::vector<int> rows;
        for (int y = 0; y < image.height(); ++y) {
            const int n = count(image, arrow, QRect(drop.left(), y, drop.width(), 1));
            if (n > 0) rows.push_back(n);
        }
        ASSERT_GE(rows.size(), 4u);
        EXPECT_LE(rows.size(), 8u);
        EXPECT_GE(rows.front(), 8);
        EXPECT_LE(rows.front(), 12);
        // Narrowing row by row to a point.
        EXPECT_LE(rows.back(), 3);
        // Rows of 9, 7, 5, 3 and 1 pixels would pass: five rows, a first one within 8 to 12, a
        // last one of at most 3, and none wider than the row above.
        for (size_t i = 1; i < rows.size(); ++i) EXPECT_LE(rows[i], rows[i - 1]);
    }
}

TEST_F(Style, ScrollBarsAreDarkInBothDirectionsWithTheirArrows) {
    const QColor arrow(0x8f, 0xa0, 0xae);
    for (Qt::Orientation o : {Qt::Vertical, Qt::Horizontal}) {
        QScrollBar bar(o, window.get());
        bar.setRange(0, 100);
        bar.setPageStep(20);
        bar.resize(o == Qt::Vertical ? QSize(10, 200) : QSize(200, 10));
        bar.show();
        const QImage image = picture(&bar);
        int light = 0;
        for (int y = 0; y < image.height(); ++y) {
            // The arrow's grey is 156, so a pixel counts as light above 176; the arrows themselves
            // do not.
            for (int x = 0; x < image.width(); ++x) light += qGray(image.pixel(x, y)) > qGray(arrow.rgb()) + 20;
        }
        EXPECT_EQ(light, 0) << o;
        // An arrow at each end.
        const QRect first(0, 0, 10, 10);
        // The bar is 200 long, so its last 10 by 10 square starts at 190.
        const QRect last = o == Qt::Vertical ? QRect(0, 190, 10, 10) : QRect(190, 0, 10, 10);
        EXPECT_GE(count(image, arrow, first), 4) << o;
        EXPECT_GE(count(image, arrow, last), 4) << o;
        EXPECT_EQ(bar.width(), o == Qt::Vertical ? 10 : 200);
    }
}
