// Presses, hover and wheel on the shown view: real events sent to the viewport.
#include "map_test_util.h"

#include "panel_rules.h"

#include <QGraphicsScene>
#include <QPaintEvent>
#include <QScreen>
#include <QGraphicsSimpleTextItem>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

namespace heliodex::test {
namespace {

// Sends mouse, hover and wheel events to the viewport and checks the panels reported, the opacity,
// the cursor and the zoom. A test loads a project and shows the view first, because scene points
// are turned into pixels with the view's current transform. Recording has to be connected before
// the first press; from then on the ids and records pile up in the two vectors until a test clears
// them.
class MapInteraction : public MapTest {
protected:
    // Records the panel ids emitted by panelClicked, in order.
    void record_clicks() {
        // The view is also the context object, so the connection ends with it. The raw record
        // pointers serve only for comparing identity and keep nothing alive.
        QObject::connect(view.get(), &Map2DView::panelClicked, view.get(), [this](const JsonPtr& panel) {
            clicked.push_back(panel_id_text(*panel));
            clicked_records.push_back(panel.get());
        });
    }
    // The result is rounded to whole pixels, so points passed in should lie clear of an edge. It
    // is valid only until the next zoom, scroll or fit.
    QPoint at(const QPointF& scene_point) const { return view->mapFromScene(scene_point); }
    // The release follows at once, so that no hand drag is left running when the next press
    // arrives.
    void press(const QPointF& scene_point, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(view->viewport(), button, Qt::NoModifier, at(scene_point));
        QTest::mouseRelease(view->viewport(), button, Qt::NoModifier, at(scene_point));
    }
    // sendEvent delivers at once, so opacity and cursor can be checked right after the call. No
    // button is held, which makes this a hover and not a drag.
    void move_to(const QPointF& scene_point) {
        const QPoint local = at(scene_point);
        QMouseEvent ev(QEvent::MouseMove, QPointF(local), QPointF(view->viewport()->mapToGlobal(local)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &ev);
    }
    // Turns the wheel over the viewport's centre and returns whether the event was accepted. The
    // pixel delta is left empty, so only the angle carries the movement; one notch of a common
    // mouse is 120.
    bool wheel(QPoint angle) {
        const QPointF pos = QRectF(view->viewport()->rect()).center();
        QWheelEvent ev(pos, view->viewport()->mapToGlobal(pos), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &ev);
        return ev.isAccepted();
    }

    std::vector<std::string> clicked;
    std::vector<const JsonValue*> clicked_records;
};

TEST_F(MapInteraction, PressReachesEveryOutlineUnderThePointerTopFirst) {
    view->set_label_visibility(false, false, false);
    load("{}", project_of({rect_panel("A", 100, 100, 200, 100), rect_panel("B", 150, 120, 200, 100),
                           rect_panel("C", 600, 100, 50, 50)}));
    show();
    record_clicks();

    press({175, 150});  // A and B overlap here; B was added later and lies on top
    EXPECT_EQ(clicked, (std::vector<std::string>{"B", "A"}));
    // Compares addresses: the signal must hand over the project's own records, not copies of them.
    EXPECT_EQ(clicked_records, (std::vector<const JsonValue*>{panel_at(project, 1), panel_at(project, 0)}));

    clicked.clear();
    press({120, 110});
    EXPECT_EQ(clicked, (std::vector<std::string>{"A"}));

    clicked.clear();
    // The right button reports a panel just as the left one does.
    press({625, 125}, Qt::RightButton);
    EXPECT_EQ(clicked, (std::vector<std::string>{"C"}));

    clicked.clear();
    press({500, 400});  // empty map: nothing
    EXPECT_TRUE(clicked.empty());

    // A highlighted outline (z 90) is on top and is offered the press first.
    view->set_selected_panel("A");
    clicked.clear();
    // The same point as the first press, now in the opposite order, because the selection raised A
    // above B.
    press({175, 150});
    EXPECT_EQ(clicked, (std::vector<std::string>{"A", "B"}));
}

TEST_F(MapInteraction, LeftPressOnAnOutlineStillStartsTheHandDrag) {
    view->set_label_visibility(false, false, false);
    load("{}", project_of({rect_panel("A", 100, 100, 200, 100)}));
    show();
    record_clicks();
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at({200, 150}));
    EXPECT_EQ(clicked, (std::vector<std::string>{"A"}));
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::ClosedHandCursor);
    // An item that accepted the press would become the mouse grabber and the view would not start
    // its drag. The outline therefore has to report the press and still let it pass.
    EXPECT_EQ(view->scene2d->mouseGrabberItem(), nullptr);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at({200, 150}));
}

TEST_F(MapInteraction, PressOnALabelOrTheImageReachesTheOutlineBelow) {
    write_image(base() / "map.png", 800, 600, Qt::darkGray);
    // Table T's label sits above its panel; panel "under" lies beneath that label.
    load(R"({"maps": {"preview": "map.png"}})",
         project_of({rect_panel("T-1", 300, 300, 60, 40, R"(, "table_id": "T", "row": 1, "col": 1)"),
                     rect_panel("under", 250, 200, 200, 98)}));
    show();
    record_clicks();
    const auto tables = view->labels(LabelLayer::Tables);
    ASSERT_EQ(tables.size(), 1u);
    ASSERT_EQ(tables[0].text, "T");
    const QPointF on_label = QRectF(tables[0].text_pos, tables[0].text_size).center();
    // At least the label, the outline and the image must be stacked here, with the label's text
    // first; otherwise the press would not show that it passes through a label.
    ASSERT_GT(view->scene2d->items(on_label).size(), 2);
    ASSERT_EQ(view->scene2d->items(on_label).first(), view->label_set().get(LabelLayer::Tables)->text_item);
    press(on_label);
    EXPECT_EQ(clicked, (std::vector<std::string>{"under"}));

    // Column label of T-1 lies over "under" too.
    clicked.clear();
    const auto columns = view->labels(LabelLayer::Columns);
    ASSERT_EQ(columns.size(), 1u);
    ASSERT_EQ(columns[0].text, "1");
    press(QRectF(columns[0].text_pos, columns[0].text_size).center(), Qt::RightButton);
    EXPECT_EQ(clicked, (std::vector<std::string>{"under"}));

    clicked.clear();
    press({700, 550});  // only the map image here
    EXPECT_TRUE(clicked.empty());
}

TEST_F(MapInteraction, HoverSetsOpacityOnEveryOutline) {
    view->set_label_visibility(false, false, false);
    load("{}", project_of({rect_panel("A", 100, 100, 100, 100), rect_panel("B", 400, 100, 100, 100)}));
    show();
    view->set_selected_panel("B");
    ClickablePolygon* a = view->panel_items["A"];
    ClickablePolygon* b = view->panel_items["B"];
    move_to({150, 150});
    EXPECT_EQ(a->opacity(), 1.0);
    move_to({300, 400});
    EXPECT_EQ(a->opacity(), 0.72);
    // B has full opacity from being selected, and the end of A's hover leaves it as it is.
    EXPECT_EQ(b->opacity(), 1.0);
    // Entering and leaving B itself does lower it to 0.72, selected or not.
    move_to({450, 150});
    move_to({300, 400});
    EXPECT_EQ(b->opacity(), 0.72) << "the highlighted outline too";
}

TEST_F(MapInteraction, HoverGoesToTheTopmostVisibleOutlineOnly) {
    view->set_label_visibility(false, false, false);
    load("{}", project_of({rect_panel("A", 100, 100, 200, 100), rect_panel("B", 150, 120, 200, 100)}));
    show();
    ClickablePolygon* a = view->panel_items["A"];
    ClickablePolygon* b = view->panel_items["B"];
    move_to({175, 150});  // both here, B on top
    EXPECT_EQ(b->opacity(), 1.0);
    EXPECT_EQ(a->opacity(), 0.72);
    b->setVisible(false);
    // A move is sent after the change, since the hovered outline is looked up from the pointer's
    // position; the same goes for the raised z value below.
    move_to({176, 151});
    EXPECT_EQ(a->opacity(), 1.0) << "a hidden outline takes no hover";
    EXPECT_EQ(b->opacity(), 0.72);
    b->setVisible(true);
    a->setZValue(90);  // raised above B
    move_to({175, 150});
    EXPECT_EQ(a->opacity(), 1.0);
    EXPECT_EQ(b->opacity(), 0.72);
    // Half the pen width outside the outline still counts as on it (A's pen is 0.8).
    EXPECT_TRUE(a->contains({100 - 0.35, 190}));
    EXPECT_TRUE(a->contains({150, 200.35}));
    EXPECT_FALSE(a->contains({100 - 0.45, 190}));
    EXPECT_FALSE(a->contains({310, 150}));
    // Leaving the view ends the hover.
    QEvent leave(QEvent::Leave);
    // Both widgets get the event, so the check does not depend on which of them ends the hover.
    QApplication::sendEvent(view->viewport(), &leave);
    QApplication::sendEvent(view.get(), &leave);
    EXPECT_EQ(a->opacity(), 0.72);
}

// The hover passing to an outline far away repaints the two places apart
// (not the map between them), and the picture on screen is the one a whole
// repaint draws: no outline or label that reaches into either place is
// left out.
TEST_F(MapInteraction, HoverJumpRepaintsTwoPlacesAsAWholeRepaintWould) {
    // A grid of 12 by 16 panels in steps of 40 by 30, where two panel rows make one table. P11-15
    // covers x 600 to 634 and y 330 to 354.
    std::vector<std::string> panels;
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 16; ++c)
            panels.push_back(rect_panel("P" + std::to_string(r) + "-" + std::to_string(c), 40.0 * c, 30.0 * r, 34, 24,
                                        ", \"table_id\": \"T" + std::to_string(r / 2) + "\", \"row\": " +
                                            std::to_string(r % 2 + 1) + ", \"col\": " + std::to_string(c + 1)));
    // Overlapping neighbours of both ends of the jump.
    panels.push_back(rect_panel("over-first", 20, 10, 40, 30));
    panels.push_back(rect_panel("over-last", 590, 320, 40, 30));
    load("{}", project_of(panels));
    show();

    struct PaintWatch : QObject {
        QRegion last;
        bool eventFilter(QObject*, QEvent* e) override {
            // Keeps only the region of the latest paint and returns false, so the viewport still
            // paints as usual.
            if (e->type() == QEvent::Paint) last = static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } watch;
    view->viewport()->installEventFilter(&watch);
    const auto on_screen = [&] {
        // Pending paint events have to run first, or the grab would show the state before the
        // move.
        QCoreApplication::processEvents();
        return view->screen()->grabWindow(view->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };

    ClickablePolygon* first = view->panel_items["P0-0"];
    ClickablePolygon* last = view->panel_items["P11-15"];
    // Only P0-0 lies here, as "over-first" begins at (20, 10).
    move_to({5, 5});
    on_screen();
    ASSERT_EQ(first->opacity(), 1.0);
    // Just past "over-last", which ends at (630, 350), and still inside P11-15.
    move_to({632, 352});
    const QImage jumped = on_screen();
    ASSERT_EQ(last->opacity(), 1.0);
    ASSERT_EQ(first->opacity(), 0.72);
    ASSERT_GE(watch.last.rectCount(), 2);
    const QRect span = watch.last.boundingRect();
    int area = 0;
    // The rectangles of a QRegion do not overlap, so their sum is the exact painted area. It must
    // stay below a tenth of the rectangle that spans both places.
    for (const QRect& r : watch.last) area += r.width() * r.height();
    EXPECT_LT(area * 10, span.width() * span.height()) << "two small places, not the map between them";

    // Paints the whole viewport at once, giving the reference picture for the comparison.
    view->viewport()->repaint();
    const QImage whole = on_screen();
    ASSERT_FALSE(whole.isNull());
    EXPECT_TRUE(jumped == whole) << "the picture after the jump differs from a whole repaint";
}

TEST_F(MapInteraction, PointingHandOverOutlinesOpenHandElsewhere) {
    view->set_label_visibility(false, false, false);
    load("{}", project_of({rect_panel("A", 100, 100, 200, 100)}));
    show();
    move_to({150, 150});
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
    move_to({500, 400});
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::OpenHandCursor);
    move_to({150, 150});
    view->panel_items["A"]->setVisible(false);
    // The pointer has to move again after A is hidden, because the cursor shape is checked as the
    // result of a move.
    move_to({151, 151});
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::OpenHandCursor) << "hidden outlines show no hand";
}

TEST_F(MapInteraction, DoubleClickPressesTheOutlinesAgain) {
    view->set_label_visibility(false, false, false);
    load("{}", project_of({rect_panel("A", 100, 100, 200, 100), rect_panel("B", 150, 120, 200, 100)}));
    show();
    record_clicks();
    const QPointF local(at({175, 150}));
    const QPointF global(view->viewport()->mapToGlobal(local));
    // The double click event stands in for the second press, so two of the four events push the
    // button down, and each reports both outlines.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        // buttons() describes the state after the event, so it is empty for a release although
        // button() still names the left one.
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent ev(type, local, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &ev);
    }
    // Press, release, double click (a press for each item), release.
    EXPECT_EQ(clicked, (std::vector<std::string>{"B", "A", "B", "A"}));
}

TEST_F(MapInteraction, WheelZoomsAboutTheCentreAndNeverScrolls) {
    view->set_label_visibility(false, false, false);
    load("{}", project_of({rect_panel("A", 0, 0, 2000, 1500)}));
    show();
    // Four steps enlarge the fitted view by 1.18 to the fourth, about 1.94 times. With room to
    // scroll in both directions, a wheel event that also scrolled would shift the centre.
    for (int i = 0; i < 4; ++i) wheel({0, 120});  // zoomed in: both scroll bars in play
    ASSERT_GT(view->horizontalScrollBar()->maximum(), 0);
    ASSERT_GT(view->verticalScrollBar()->maximum(), 0);

    struct Case {
        QPoint angle;
        double factor;
    };
    // Only the sign of the vertical angle counts: above zero the factor is 1.18, and for anything
    // else, a purely horizontal turn or no turn included, it is 1 / 1.18. An angle of 1 therefore
    // zooms as far as one of 120.
    for (const Case& c : {Case{{0, 120}, 1.18}, Case{{0, -120}, 0.8474576271186441}, Case{{120, 0}, 0.8474576271186441},
                          Case{{-240, 0}, 0.8474576271186441}, Case{{0, 1}, 1.18}, Case{{0, 0}, 0.8474576271186441}}) {
        const double before = view->transform().m11();
        const QPointF centre = view->mapToScene(view->viewport()->rect().center());
        EXPECT_TRUE(wheel(c.angle));
        EXPECT_NEAR(view->transform().m11(), before * c.factor, 1e-12) << c.angle.x() << "," << c.angle.y();
        EXPECT_NEAR(view->transform().m22(), before * c.factor, 1e-12);
        const QPointF after = view->mapToScene(view->viewport()->rect().center());
        // Scroll positions are whole pixels, so the centre may drift slightly with each step.
        EXPECT_NEAR(after.x(), centre.x(), 3.0);
        EXPECT_NEAR(after.y(), centre.y(), 3.0);
    }
}

}  // namespace
}  // namespace heliodex::test
