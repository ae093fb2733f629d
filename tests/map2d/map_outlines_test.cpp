// Outlines: points, colouring by layer, filter, highlight, duplicates, reload.
#include "map_test_util.h"

#include "map_geometry.h"
#include "map_outlines.h"
#include "panel_rules.h"
#include "severity_qt.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <cmath>
#include <functional>

namespace heliodex::test {
namespace {

// Gives a test its own copy of the pointer list, to count or walk through. The polygons behind the
// pointers still belong to the view, so a load may leave an older list behind.
std::vector<ClickablePolygon*> outlines(Map2DView& view) { return view.outlines(); }

// Every outline of `mine` drawn as its counterpart in `theirs`.
void expect_same_outlines(Map2DView& mine_view, Map2DView& their_view) {
    // Outlines are paired by index, so both views must hold the same panels in the same order. A
    // failed ASSERT here leaves this helper but not the calling test, which carries on with its
    // next step.
    const auto mine = mine_view.outlines(), theirs = their_view.outlines();
    ASSERT_EQ(mine.size(), theirs.size());
    for (size_t i = 0; i < mine.size(); ++i) {
        EXPECT_EQ(mine[i]->pen(), theirs[i]->pen()) << i;
        EXPECT_EQ(mine[i]->brush(), theirs[i]->brush()) << i;
        EXPECT_EQ(mine[i]->opacity(), theirs[i]->opacity()) << i;
        EXPECT_EQ(mine[i]->zValue(), theirs[i]->zValue()) << i;
        EXPECT_EQ(mine[i]->isVisible(), theirs[i]->isVisible()) << i;
    }
}

// The polygon text goes into the JSON as it is, which lets a case pass NaN, null or a broken
// point. Further members come in extra and must start with a comma, because nothing is put between
// the two.
std::string with_poly(const std::string& id, const std::string& poly, const std::string& extra = "") {
    return "{\"panel_id\": \"" + id + "\", \"polygon_2d\": " + poly + extra + "}";
}

// One load carries all the cases, so a bad outline must neither stop the load nor disturb its
// neighbours. Points that cannot be read fall out singly, and the panel is drawn if at least three
// are left.
TEST_F(MapTest, UnreadablePointsAreDroppedOneByOne) {
    load("{}", project_of({
                   with_poly("two_bad", R"([[0,0],[10,0],[10],[5,"x"]])"),
                   with_poly("one_bad", R"([[0,0],["10","0"],[10,10,99],{"x":1}])"),
                   with_poly("nan", R"([[0,0],[10,0],[NaN,3],[10,10]])"),
                   with_poly("inf", R"([[0,0],[10,0],[Infinity,3]])"),
                   with_poly("two_points", R"([[0,0],[10,0]])"),
                   with_poly("empty", "[]"),
                   with_poly("null", "null"),
                   R"({"panel_id": "none"})",
                   with_poly("spaces", R"([[" 1 ", "2e1"], [3, 4], [5, "-6.5"]])"),
               }));
    // Four entries, of which [10] lacks a y and [5,"x"] has a text that is no number. Two points
    // remain, too few for an outline.
    EXPECT_FALSE(view->panel_items.contains("two_bad"));
    ASSERT_TRUE(view->panel_items.contains("one_bad"));
    // Numbers written as text count, a third value in a point is ignored, and the object entry is
    // dropped: four entries give three points.
    EXPECT_EQ(view->panel_items["one_bad"]->polygon(), QPolygonF({QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)}));
    ASSERT_TRUE(view->panel_items.contains("nan"));
    // The NaN point is dropped from four, leaving three. In "inf" the same loss leaves two of
    // three, so that panel is expected to be absent below.
    EXPECT_EQ(view->panel_items["nan"]->polygon().size(), 3);
    for (const char* id : {"inf", "two_points", "empty", "null", "none"}) EXPECT_FALSE(view->panel_items.contains(id)) << id;
    ASSERT_TRUE(view->panel_items.contains("spaces"));
    // Text is read with blanks around it and with an exponent or a sign: " 1 " gives 1, "2e1"
    // gives 20 and "-6.5" gives -6.5.
    EXPECT_EQ(view->panel_items["spaces"]->polygon(), QPolygonF({QPointF(1, 20), QPointF(3, 4), QPointF(5, -6.5)}));
    // The three are one_bad, nan and spaces. Counting the outlines as well as the ids shows that
    // no rejected panel left an outline outside the id map.
    EXPECT_EQ(outlines(*view).size(), 3u);
}

// Outlines are quadrilaterals in practice: an outline of more entries than
// the bound is malformed, and its panel has neither outline nor labels.
TEST_F(MapTest, OutlinesBeyondThePointBoundAreMalformed) {
    struct Case {
        const char* id;
        rapidjson::SizeType entries;
        bool drawn;
    };
    // The bound itself is still accepted, and one entry more is refused. The last case is far
    // larger, so the refusal is not tested at the edge alone.
    const Case cases[] = {{"at_bound", MAX_OUTLINE_POINTS, true},
                          {"one_more", MAX_OUTLINE_POINTS + 1, false},
                          {"far_more", 200000, false}};
    std::vector<std::string> panels;
    for (const Case& c : cases) {
        std::string poly = "[";
        // The multiplication comes first and is done in double, so dividing by the integer count
        // loses nothing. With four entries, i = 1 gives a quarter turn, the point (100, 150).
        for (rapidjson::SizeType i = 0; i < c.entries; ++i) {
            // Points around a circle of radius 50 about (100, 100).
            const double a = 6.283185307179586 * i / c.entries;
            poly += (i ? ",[" : "[") + std::to_string(100 + 50 * std::cos(a)) + "," + std::to_string(100 + 50 * std::sin(a)) + "]";
        }
        poly += "]";
        // The table is named after the panel, so that its label can be found by text further down
        // and tied to this one case.
        panels.push_back(with_poly(c.id, poly, std::string(R"(, "table_id": ")") + c.id + R"(", "row": 1, "col": 1)"));
    }
    load("{}", project_of(panels));
    for (const Case& c : cases) {
        EXPECT_EQ(view->panel_items.contains(c.id), c.drawn) << c.id;
        if (c.drawn) { EXPECT_EQ(view->panel_items[c.id]->polygon().size(), qsizetype(c.entries)); }
        int tables = 0;
        // Labels are matched by text, since the panels share the layer. A refused outline must
        // give zero here even though its table, row and column are well formed.
        for (const MapLabel& l : view->labels(LabelLayer::Tables)) tables += l.text == c.id ? 1 : 0;
        EXPECT_EQ(tables, c.drawn ? 1 : 0) << c.id;
    }
}

// A wrong kind of JSON value is treated differently from an unreadable point: the load throws a
// std::runtime_error whose text has to help find the place in the document.
TEST_F(MapTest, DataOfAForbiddenKindEndsTheLoadWithADescription) {
    struct Case {
        const char* project;
        // A piece of text the message must contain: the key when the list is wrong, the index when
        // an entry is no object, and the panel id or polygon_2d when the outline is wrong. With a
        // good panel first and "x" second, that index is 1.
        const char* mentions;
    };
    const Case cases[] = {
        {R"({"panels": null})", "panels"},
        {R"({"panels": 5})", "panels"},
        {R"({"panels": "abc"})", "panels"},
        {R"({"panels": {"a": 1}})", "panels"},
        {R"({"panels": [1]})", "0"},
        {R"({"panels": [{"panel_id": "A", "polygon_2d": [[0,0],[1,0],[1,1]]}, "x"]})", "1"},
        {R"({"panels": [{"panel_id": "Q7", "polygon_2d": 5}]})", "polygon_2d"},
        {R"({"panels": [{"panel_id": "Q7", "polygon_2d": "0,0 1,0 1,1"}]})", "Q7"},
        {R"({"panels": [{"panel_id": "Q7", "polygon_2d": {"a": [0, 0]}}]})", "polygon_2d"},
    };
    // The fixture and its view are shared by these cases, so each load also runs on a view whose
    // previous load ended in an exception.
    for (const Case& c : cases) {
        manifest = json("{}");
        project = json(c.project);
        try {
            view->load(base(), manifest, project);
            ADD_FAILURE() << "no failure for " << c.project;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
    // Empty kinds are simply no panels.
    for (const char* p : {"{}", R"({"panels": []})", R"({"panels": ""})", R"({"panels": {}})"}) {
        // An empty text or object passes as an empty list, while "abc" and {"a": 1} were refused
        // above. So it is the content, not the kind alone, that decides.
        load("{}", p);
        EXPECT_TRUE(view->_panels.empty()) << p;
        EXPECT_TRUE(outlines(*view).empty()) << p;
    }
}

// A load paints the priority colours even when another layer is stored in the view, and it leaves
// the stored layer name alone. Code that wants the layer's colours after a load has to apply the
// layer again.
TEST_F(MapTest, LoadColoursByPriorityWhateverTheMode) {
    view->set_mode("Serwis");
    // Priority is matched without regard to case, as "p3" shows. The defect on A makes its pen 2.2
    // wide, while B and C get 0.8; C has no priority and takes the neutral grey.
    load("{}", project_of({rect_panel("A", 0, 0, 10, 10, R"(, "priority": "p3", "defect": "HOT-SPOT")"),
                           rect_panel("B", 20, 0, 10, 10, R"(, "priority": "P1")"),
                           rect_panel("C", 40, 0, 10, 10)}));
    struct Expect {
        const char* id;
        const char* colour;
        qreal width;
    };
    for (const Expect& e : {Expect{"A", "#E77A22", 2.2}, Expect{"B", "#4D9B62", 0.8}, Expect{"C", "#7B8794", 0.8}}) {
        ClickablePolygon* item = view->panel_items.value(e.id);
        ASSERT_NE(item, nullptr) << e.id;
        QColor fill(e.colour);
        // The fill after a load has alpha 90, a value of its own: the layer cases further down
        // expect 15, 38 or 95.
        fill.setAlpha(90);
        EXPECT_EQ(item->brush().color(), fill) << e.id;
        EXPECT_EQ(item->pen().color(), QColor(e.colour)) << e.id;
        EXPECT_EQ(item->pen().widthF(), e.width) << e.id;
        EXPECT_EQ(item->pen().style(), Qt::SolidLine);
        EXPECT_EQ(item->opacity(), 0.72);
        EXPECT_EQ(item->zValue(), 10);
        EXPECT_TRUE(item->isVisible());
        EXPECT_TRUE(item->acceptHoverEvents());
        EXPECT_EQ(item->cursor().shape(), Qt::PointingHandCursor);
        // The record itself, not a copy.
        EXPECT_EQ(panel_id_text(*item->panel), e.id);
    }
    // Comparing addresses proves that the outline points into the loaded document. A copy with
    // equal members would pass the id check above but fail here.
    EXPECT_EQ(view->panel_items.value("A")->panel.get(), panel_at(project, 0));
    EXPECT_EQ(view->mode, "Serwis");
}

// One panel with one layer applied to it. The name becomes part of the test's name, so it must be
// unique and may hold only letters, digits and underscores.
struct ModeCase {
    const char* name;
    const char* mode;
    const char* extra;  // members of the panel
    // Shared by pen and fill. Termika runs from (70,150,45) at 20 to (255,45,45) at 80, clamped
    // outside and cut to whole numbers: 35 is a quarter of the way, so red is 70 + 46.25 = 116 and
    // green is 150 - 26.25 = 123.
    QColor colour;
    // Alpha of the fill alone; the pen stays opaque. It is 15 in the IR layer with or without a
    // defect, and elsewhere 95 for a defective panel and 38 for a sound one. An unknown layer name
    // borrows the IR colour but not its alpha.
    int alpha;
    // Follows the state of the panel and not the layer: 2.2 for a defective one, 0.8 for a sound
    // one.
    qreal width;
};

class MapModeColours : public MapTest, public ::testing::WithParamInterface<ModeCase> {};

// The layer is set after the load because a load paints priority colours over whatever was there
// before.
TEST_P(MapModeColours, PenAndFillFollowTheLayer) {
    const ModeCase& c = GetParam();
    load("{}", project_of({rect_panel("X", 0, 0, 10, 10, c.extra)}));
    view->set_mode(QString::fromUtf8(c.mode));
    ClickablePolygon* item = view->panel_items.value("X");
    ASSERT_NE(item, nullptr);
    QColor fill = c.colour;
    fill.setAlpha(c.alpha);
    EXPECT_EQ(item->pen().color(), c.colour);
    EXPECT_EQ(item->pen().color().alpha(), 255);
    EXPECT_EQ(item->pen().style(), Qt::SolidLine);
    EXPECT_EQ(item->pen().widthF(), c.width);
    EXPECT_EQ(item->brush().color(), fill);
    EXPECT_EQ(item->brush().style(), Qt::SolidPattern);
    EXPECT_EQ(view->mode, QString::fromUtf8(c.mode));
}

// Defect and highest tested priority together, so one text serves the IR, priority and defect
// layers and gives each of them a defective panel.
const char* kDefect = R"(, "defect": "HOT-SPOT", "priority": "P4")";

// The service cases hold two rules apart. The colour ignores case, so "naprawiony" is green, but
// the test for a defective panel does not, so the same panel still gets alpha 95 and width 2.2. In
// Termika a missing, null, NaN or non-numeric maximum gives the grey, while infinity counts as
// hot. An empty status has the colour of an open one but keeps the look of a sound panel.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapModeColours,
    ::testing::Values(
        ModeCase{"ir_sound", "IR + obrysy", R"(, "priority": "P4")", QColor("#14D56E"), 15, 0.8},
        ModeCase{"ir_defect_keeps_width", "IR + obrysy", kDefect, QColor("#14D56E"), 15, 2.2},
        ModeCase{"unknown_mode_is_ir_colour_but_not_ir_alpha", "Coś innego", kDefect, QColor("#14D56E"), 95, 2.2},
        ModeCase{"priority_lower_case", "P0–P4", R"(, "priority": "p2")", QColor("#D7A52A"), 38, 0.8},
        ModeCase{"priority_defect", "P0–P4", kDefect, QColor("#C84343"), 95, 2.2},
        ModeCase{"priority_none", "P0–P4", "", QColor("#7B8794"), 38, 0.8},
        ModeCase{"defects_sound", "Defekty", R"(, "priority": "P4", "defect": "BRAK DEFEKTU")", QColor("#3D8658"),
                 38, 0.8},
        ModeCase{"defects_defect", "Defekty", kDefect, QColor("#C84343"), 95, 2.2},
        ModeCase{"defects_open_status", "Defekty", R"(, "priority": "P2", "service_status": "DO NAPRAWY")",
                 QColor("#D7A52A"), 95, 2.2},
        ModeCase{"service_empty", "Serwis", "", QColor("#E48328"), 38, 0.8},
        ModeCase{"service_ok", "Serwis", R"(, "service_status": "NAPRAWIONY", "defect": "HOT-SPOT")",
                 QColor("#3F9B64"), 95, 2.2},
        ModeCase{"service_lower_case_is_green_but_defective", "Serwis", R"(, "service_status": "naprawiony")",
                 QColor("#3F9B64"), 95, 2.2},
        ModeCase{"service_unicode_upper_case", "Serwis", R"(, "service_status": "\u017fprawny")", QColor("#3F9B64"),
                 95, 2.2},
        ModeCase{"service_replaced", "Serwis", R"(, "service_status": "WYMIENIONY")", QColor("#3F9B64"), 38, 0.8},
        ModeCase{"service_other", "Serwis", R"(, "service_status": "W TRAKCIE")", QColor("#E48328"), 95, 2.2},
        ModeCase{"thermal_20", "Termika", R"(, "temperature": {"max_c": 20})", QColor(70, 150, 45), 38, 0.8},
        ModeCase{"thermal_below", "Termika", R"(, "temperature": {"max_c": -5.5})", QColor(70, 150, 45), 38, 0.8},
        ModeCase{"thermal_35_truncated", "Termika", R"(, "temperature": {"max_c": 35})", QColor(116, 123, 45), 38,
                 0.8},
        ModeCase{"thermal_50", "Termika", R"(, "temperature": {"max_c": 50.0})", QColor(162, 97, 45), 38, 0.8},
        ModeCase{"thermal_text_50", "Termika", R"(, "temperature": {"max_c": " 50 "})", QColor(162, 97, 45), 38,
                 0.8},
        ModeCase{"thermal_80", "Termika", R"(, "temperature": {"max_c": 80})", QColor(255, 45, 45), 38, 0.8},
        ModeCase{"thermal_above", "Termika", R"(, "temperature": {"max_c": 1e9})", QColor(255, 45, 45), 38, 0.8},
        ModeCase{"thermal_infinity", "Termika", R"(, "temperature": {"max_c": Infinity})", QColor(255, 45, 45), 38,
                 0.8},
        ModeCase{"thermal_nan", "Termika", R"(, "temperature": {"max_c": NaN})", QColor("#74808C"), 38, 0.8},
        ModeCase{"thermal_na_text", "Termika", R"(, "temperature": {"max_c": "n/a"})", QColor("#74808C"), 38, 0.8},
        ModeCase{"thermal_null", "Termika", R"(, "temperature": {"max_c": null})", QColor("#74808C"), 38, 0.8},
        ModeCase{"thermal_missing", "Termika", R"(, "temperature": {"min_c": 30})", QColor("#74808C"), 38, 0.8},
        ModeCase{"thermal_not_object", "Termika", R"(, "temperature": [60], "defect": "X")", QColor("#74808C"), 95,
                 2.2}),
    [](const auto& info) { return std::string(info.param.name); });

// A selection re-colours only the outline selected before: after every step
// the outlines are as when the whole map takes the layer's colours again
// before the selection.
TEST_F(MapTest, SelectionLeavesTheOutlinesAsAWholeRecolouringWould) {
    // The four panels differ in priority, defect, status and temperature, so an outline left in
    // the colours of the wrong layer or of its neighbour is likely to show in some step.
    const std::string proj = project_of(
        {rect_panel("a", 0, 0, 10, 10, R"(, "priority": "P3", "defect": "HOT-SPOT", "service_status": "DO NAPRAWY")"),
         rect_panel("b", 20, 0, 10, 10, R"(, "priority": "P1", "temperature": {"max_c": 61})"),
         rect_panel("c", 40, 0, 10, 10, R"(, "service_status": "NAPRAWIONY")"),
         rect_panel("d", 60, 0, 10, 10, R"(, "priority": "P4", "defect": "DIODA")")});
    load("{}", proj);
    Map2DView whole;
    // The second view reads the same parsed documents. It serves as the reference: it goes through
    // the same steps, but with a full recolouring before each selection.
    whole.load(base(), manifest, project);
    struct Step {
        const char* mode;  // nullptr: none
        const char* select;
        bool reload = false;
    };
    // Among the steps are the same panel selected twice, a selection right after a layer change, a
    // layer change alone, an id without an outline, and a selection just after a reload. In each
    // of them the outline to restore is found in a different state.
    const Step steps[] = {{nullptr, "a"}, {nullptr, "b"}, {nullptr, "b"},       {"Serwis", "c"}, {nullptr, "a"},
                          {"Termika", nullptr}, {nullptr, "d"}, {nullptr, "x"}, {nullptr, "b", true},
                          {"IR + obrysy", "a"}, {"Defekty", "c"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << (step.mode ? step.mode : "-") << " " << (step.select ? step.select : "-"));
        for (Map2DView* v : {view.get(), &whole}) {
            // The order matters: a reload puts back the load colours, the layer then paints over
            // them, and the selection comes last because a layer change would wipe the highlight's
            // pen and fill.
            if (step.reload) v->reload();
            if (step.mode) v->set_mode(QString::fromUtf8(step.mode));
            if (!step.select) continue;
            // Setting the layer it already has must still repaint the whole map. If set_mode
            // returned early for an unchanged name, the previous highlight would stay white in the
            // reference.
            if (v == &whole) v->set_mode(v->mode);  // the whole map first
            v->set_selected_panel(QString::fromUtf8(step.select));
        }
        // Compared after each step and not just at the end, because a later layer change would
        // cover up an outline that was left in the wrong colours.
        expect_same_outlines(*view, whole);
    }
}

TEST_F(MapTest, SetModeChangesOnlyPensAndFills) {
    load("{}", project_of({rect_panel("A", 0, 0, 10, 10), rect_panel("B", 20, 0, 10, 10),
                           rect_panel("C", 40, 0, 10, 10)}));
    ClickablePolygon* a = view->panel_items["A"];
    ClickablePolygon* b = view->panel_items["B"];
    // These states are set on the outlines directly, with values that no layer uses, so any reset
    // by set_mode shows up.
    a->setVisible(false);
    b->setOpacity(0.3);
    b->setZValue(42);
    view->set_mode("Termika");
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(a->pen().color(), QColor("#74808C"));  // hidden ones are re-coloured too
    EXPECT_EQ(b->opacity(), 0.3);
    EXPECT_EQ(b->zValue(), 42);
}

TEST_F(MapTest, DefectsOnlyHidesSoundOutlinesAndNothingElse) {
    load("{}", project_of({rect_panel("sound", 0, 0, 10, 10, R"(, "table_id": "T1", "row": 1, "col": 1)"),
                           rect_panel("bad", 20, 0, 10, 10, R"(, "defect": "HOT-SPOT")"),
                           rect_panel("open", 40, 0, 10, 10, R"(, "service_status": "sprawny")")}));
    const auto items_before = view->scene2d->items().size();
    const auto labels_before = view->labels(LabelLayer::Tables).size() + view->labels(LabelLayer::Rows).size() +
                               view->labels(LabelLayer::Columns).size();
    // Only "sound" names a table, row and column, so there is one label of each kind. It is also
    // the outline the filter hides, which makes it the one whose labels could be lost.
    ASSERT_EQ(labels_before, 3u);
    view->set_defects_only(true);
    EXPECT_TRUE(view->defects_only);
    EXPECT_FALSE(view->panel_items["sound"]->isVisible());
    EXPECT_TRUE(view->panel_items["bad"]->isVisible());
    EXPECT_TRUE(view->panel_items["open"]->isVisible());  // lower-case status is not a settled state
    // Message, outline and label items all stay, and so do the labels.
    EXPECT_EQ(view->scene2d->items().size(), items_before);
    // The scene lists hidden items too. The outline of "sound" is hidden at this point, yet no
    // scene item is: the filter acts on outlines inside the drawing items and not on items of
    // their own.
    for (QGraphicsItem* item : view->scene2d->items()) EXPECT_TRUE(item->isVisible());
    EXPECT_EQ(view->labels(LabelLayer::Tables).size() + view->labels(LabelLayer::Rows).size() +
                  view->labels(LabelLayer::Columns).size(),
              labels_before);
    view->set_defects_only(false);
    for (ClickablePolygon* p : outlines(*view)) EXPECT_TRUE(p->isVisible());
}

// The look of a selected outline is fixed: white pen, orange fill, full opacity and z 90, whatever
// the layer, the defect state or the filter. A null outline ends the helper before it is used.
void expect_highlighted(ClickablePolygon* item) {
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->pen().color(), QColor("#FFFFFF"));
    EXPECT_EQ(item->pen().widthF(), 4.8);
    EXPECT_EQ(item->pen().style(), Qt::SolidLine);
    EXPECT_EQ(item->brush().color(), QColor(0xFF, 0x9D, 0x2E, 95));
    EXPECT_EQ(item->zValue(), 90);
    EXPECT_EQ(item->opacity(), 1.0);
    EXPECT_TRUE(item->isVisible());
}

// Follows pen, fill, z value and opacity through a chain of selections. They do not go back
// together: a new selection restores the colours of the last one but leaves it raised and opaque.
TEST_F(MapTest, HighlightSequenceLeavesEarlierSelectionsAbove) {
    load("{}", project_of({rect_panel("A", 0, 0, 10, 10, R"(, "priority": "P1")"),
                           rect_panel("B", 20, 0, 10, 10, R"(, "priority": "P4", "defect": "X")"),
                           rect_panel("C", 40, 0, 10, 10)}));
    view->set_mode("P0–P4");
    ClickablePolygon* a = view->panel_items["A"];
    ClickablePolygon* b = view->panel_items["B"];
    ClickablePolygon* c = view->panel_items["C"];

    view->set_selected_panel("A");
    EXPECT_EQ(view->selected_panel_id, QString("A"));
    expect_highlighted(a);
    EXPECT_EQ(b->zValue(), 10);

    view->set_selected_panel("B");
    expect_highlighted(b);
    EXPECT_EQ(a->pen().color(), QColor("#4D9B62"));  // back to its layer colours
    // A is sound with P1, so its fill returns to the green at alpha 38, the value of the current
    // layer and not the 90 of the load.
    EXPECT_EQ(a->brush().color(), QColor(0x4D, 0x9B, 0x62, 38));
    EXPECT_EQ(a->zValue(), 90);                       // but still above the others
    EXPECT_EQ(a->opacity(), 1.0);
    EXPECT_EQ(c->zValue(), 10);
    EXPECT_EQ(c->opacity(), 0.72);

    // A layer change repaints the selected outline as well, so the white pen goes although the
    // panel stays selected. The z values are not touched, and both A and B remain at 90.
    view->set_mode("Serwis");
    for (ClickablePolygon* p : outlines(*view)) EXPECT_NE(p->pen().color(), QColor("#FFFFFF"));
    EXPECT_EQ(b->pen().color(), QColor("#E48328"));
    EXPECT_EQ(b->pen().widthF(), 2.2);
    EXPECT_EQ(b->zValue(), 90);
    EXPECT_EQ(a->zValue(), 90);

    // An id without an outline highlights nothing but is stored.
    view->set_selected_panel("nope");
    EXPECT_EQ(view->selected_panel_id, QString("nope"));
    for (ClickablePolygon* p : outlines(*view)) EXPECT_NE(p->pen().color(), QColor("#FFFFFF"));
    // An empty id is stored as a value. That is not the same as the state before the first
    // selection, in which the optional holds nothing.
    view->set_selected_panel("");
    EXPECT_EQ(view->selected_panel_id, QString(""));

    // A load drops every highlight; the fields survive it.
    view->reload();
    // Unlike a layer change, the reload does bring z and opacity back to 10 and 0.72, for the
    // outlines selected earlier too.
    for (ClickablePolygon* p : outlines(*view)) {
        EXPECT_EQ(p->zValue(), 10);
        EXPECT_EQ(p->opacity(), 0.72);
    }
    EXPECT_EQ(view->mode, "Serwis");
    EXPECT_EQ(view->selected_panel_id, QString(""));
}

// Selecting overrides the filter for one outline, and moving the selection on does not hide it
// again. Visibility is decided anew when the filter is set.
TEST_F(MapTest, HighlightUnderTheDefectsFilter) {
    load("{}", project_of({rect_panel("A", 0, 0, 10, 10), rect_panel("B", 20, 0, 10, 10),
                           rect_panel("D", 40, 0, 10, 10, R"(, "defect": "X")")}));
    view->set_defects_only(true);
    ClickablePolygon* a = view->panel_items["A"];
    EXPECT_FALSE(a->isVisible());
    view->set_selected_panel("A");
    expect_highlighted(a);
    view->set_selected_panel("B");
    EXPECT_TRUE(a->isVisible()) << "stays until the filter is applied again";
    expect_highlighted(view->panel_items["B"]);
    // The filter already has this value, but setting it must still go through the outlines. An
    // early return for an unchanged flag would leave A and B showing.
    view->set_defects_only(true);
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(view->panel_items["B"]->isVisible()) << "a highlighted sound panel is hidden like any other";
}

TEST_F(MapTest, DuplicatePanelIdsDrawBothAndKeepTheLater) {
    // The text "7" and the number 7 give the same key, so the first and the third record collide.
    load("{}", project_of({rect_panel("7", 0, 0, 10, 10), rect_panel("X", 20, 0, 10, 10),
                           R"({"panel_id": 7, "polygon_2d": [[40,0],[50,0],[50,10]]})"}));
    const auto all = outlines(*view);
    ASSERT_EQ(all.size(), 3u);
    // Three outlines but two ids: the id map keeps the later record, and the earlier outline is
    // still drawn and can be reached only through the list.
    ASSERT_EQ(view->panel_items.size(), 2);
    EXPECT_EQ(view->panel_items["7"]->panel.get(), panel_at(project, 2));
    view->set_selected_panel("7");
    expect_highlighted(view->panel_items["7"]);
    // The first outline is identified by the record it points to, not by its place alone. If the
    // order ever changed, the assertion below would stop the test before it judged the wrong
    // outline.
    ClickablePolygon* first = all[0]->panel.get() == panel_at(project, 0) ? all[0] : nullptr;
    ASSERT_NE(first, nullptr);
    // Selecting by id raises just the outline in the id map; its twin keeps the ordinary z value.
    EXPECT_EQ(first->zValue(), 10);
    view->set_mode("Termika");
    EXPECT_EQ(first->pen().color(), QColor("#74808C")) << "replaced outlines are re-coloured too";
}

TEST_F(MapTest, StateBeforeLoadAndReload) {
    EXPECT_FALSE(view->has_loaded());
    EXPECT_EQ(view->mode, "IR + obrysy");
    EXPECT_FALSE(view->defects_only);
    EXPECT_TRUE(view->show_table_labels && view->show_row_labels && view->show_panel_labels);
    EXPECT_FALSE(view->selected_panel_id.has_value());
    EXPECT_TRUE(view->panel_items.isEmpty());
    EXPECT_EQ(view->scene(), view->scene2d);
    EXPECT_TRUE(view->scene2d->items().isEmpty());
    EXPECT_EQ(view->dragMode(), QGraphicsView::ScrollHandDrag);
    EXPECT_TRUE(view->renderHints().testFlag(QPainter::Antialiasing));
    EXPECT_TRUE(view->renderHints().testFlag(QPainter::SmoothPixmapTransform));
    view->reload();  // nothing stored: nothing happens
    EXPECT_TRUE(view->scene2d->items().isEmpty());

    // Empty inputs are stored as empty objects.
    view->load(base(), nullptr, json("null"));
    // A null manifest and a JSON null project still count as a load. Both are replaced by empty
    // objects, so later code finds an object in either place.
    EXPECT_TRUE(view->has_loaded());
    ASSERT_TRUE(view->_manifest && view->_project);
    EXPECT_TRUE(view->_manifest->IsObject());
    EXPECT_TRUE(view->_project->IsObject());
    EXPECT_EQ(*view->_base_dir, base());

    load("{}", project_of({rect_panel("A", 0, 0, 10, 10, R"(, "table_id": "T")")}));
    const auto count = view->scene2d->items().size();
    // The third argument is left out, and panel labels stay on. The flags take effect at the next
    // reload, which is why the item count is compared before and after it.
    view->set_label_visibility(false, true);
    EXPECT_FALSE(view->show_table_labels);
    EXPECT_TRUE(view->show_row_labels && view->show_panel_labels);
    EXPECT_EQ(view->scene2d->items().size(), count) << "flags alone redraw nothing";
    view->reload();
    EXPECT_EQ(view->scene2d->items().size(), count - 2);  // the table label and its box
    EXPECT_NE(view->panel_items["A"], nullptr);
    // The reload draws from the stored document again, so the new outline points at the same
    // record as before.
    EXPECT_EQ(view->panel_items["A"]->panel.get(), panel_at(project, 0));
}

// Coordinates near the limits of the numbers draw, hover and press without
// harm (the grid and the labels' level of detail cannot divide such a map).
TEST_F(MapTest, OutlinesAtTheLimitsOfTheNumbers) {
    load("{}", project_of({with_poly("far", R"([[-1e300,-1e300],[1e300,-1e300],[1e300,1e300],[-1e300,1e300]])",
                                     R"(, "table_id": "T", "row": 1, "col": 1)"),
                           with_poly("near", R"([[0,0],[10,0],[10,10],[0,10]])", R"(, "table_id": "T", "row": 1, "col": 2)"),
                           with_poly("tiny", R"([[1e-300,1e-300],[2e-300,1e-300],[2e-300,2e-300]])", R"(, "table_id": "U")")}));
    ASSERT_EQ(view->outlines().size(), 3u);
    show();
    // Labels as part of the map, then of a constant size on screen.
    for (bool constant : {false, true}) {
        view->set_constant_size_labels(constant);
        // The picture is not examined, nor is the image filled first. What counts is that painting
        // such a map comes to an end in both label modes.
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        view->render(&painter);
        painter.end();
        for (LabelLayer l : {LabelLayer::Columns, LabelLayer::Rows, LabelLayer::Tables}) {
            // A layer may have no label set, so null is skipped. Where there is one, no label may
            // be thinned out at either extreme level of detail.
            if (const MapLabelLayer* layer = view->label_set().get(l)) {
                for (qreal lod : {1e-300, 1.0, 1e300}) EXPECT_EQ(layer->shown_at(lod).size(), layer->size());
            }
        }
    }
    view->set_selected_panel("near");
    EXPECT_EQ(view->panel_items["near"]->zValue(), 90);
}

// The items drawing the outlines cover exactly the outlines, pens included,
// whatever changes their pens and z values.
TEST_F(MapTest, OutlineItemsCoverTheOutlinesThroughChanges) {
    // Labels are off before the load, so their boxes do not enter the union of scene items below.
    view->set_label_visibility(false, false, false);
    load("{}", project_of({rect_panel("L", 0, 0, 10, 10), rect_panel("M", 40, 20, 10, 10),
                           rect_panel("R", 80, 0, 10, 10, R"(, "defect": "X")")}));
    auto outline_union = [&] {
        QRectF r;
        for (ClickablePolygon* o : view->outlines()) r |= o->sceneBoundingRect();
        return r;
    };
    auto items_union = [&] {
        QRectF r;
        for (QGraphicsItem* item : view->scene2d->items()) {
            // Text items are left out, as they draw no outline. What remains are the items that
            // draw the outlines, and their union must neither miss a pen's edge nor be too large.
            if (!dynamic_cast<QGraphicsTextItem*>(item)) r |= item->sceneBoundingRect();
        }
        return r;
    };
    EXPECT_EQ(items_union(), outline_union());
    // L, M and R lie at the left, bottom and right edges of the map, so widening or narrowing the
    // pen of any of them moves the union. M comes twice to cover a return to an outline selected
    // before.
    for (const char* id : {"M", "L", "R", "M"}) {
        view->set_selected_panel(id);
        EXPECT_EQ(items_union(), outline_union()) << id;
    }
    view->set_mode("Serwis");
    EXPECT_EQ(items_union(), outline_union());
    // Here the pen is changed on the outline itself and not through the view. R is the rightmost
    // outline, so the thinner pen must also shrink the covered area.
    view->panel_items["R"]->setPen(QPen(Qt::red, 0.1));
    EXPECT_EQ(items_union(), outline_union());
    // Lowering z by hand reverses what the selections did. The outlines must still be covered when
    // they leave the raised ones again.
    view->panel_items["R"]->setZValue(10);
    view->panel_items["L"]->setZValue(10);
    EXPECT_EQ(items_union(), outline_union());
}

// A reload after a complete load keeps what was read, and ends in the state
// a load of the same documents gives.
TEST_F(MapTest, ReloadEndsAsAFreshLoadDoes) {
    // C has four entries, one of them unreadable. The remaining three still draw an outline, but
    // the panel is left out of the labels, so its row 2 gives none.
    const std::string proj = project_of({rect_panel("A", 0, 0, 10, 10, R"(, "table_id": "T", "row": 1, "col": 1)"),
                                         rect_panel("B", 20, 0, 10, 10, R"(, "table_id": "T", "row": 1, "col": 2, "defect": "X")"),
                                         with_poly("C", R"([[0,40],[10,40],["x",1],[10,50]])", R"(, "table_id": "U", "row": 2)")});
    write_image(base() / "map.png", 300, 200, Qt::black);
    const std::string man = R"({"maps": {"preview": "map.png"}})";
    load(man, proj);
    // The next calls move the view as far as possible from its loaded state: layer, filter,
    // selection and the opacity of a single outline. The plain reload has to undo the effect of
    // each on the outlines.
    view->set_mode("Termika");
    view->set_defects_only(true);
    view->set_selected_panel("A");
    view->panel_items["B"]->setOpacity(1.0);
    view->set_label_visibility(false, true, true);
    view->reload();

    Map2DView fresh;
    // Given a size before the load, since the transforms of the two views are compared at the end.
    fresh.resize(800, 600);
    fresh.set_label_visibility(false, true, true);
    // Loads the same parsed documents and not the text again, so the panel pointers in the two
    // views can be compared directly.
    fresh.load(base(), manifest, project);

    ASSERT_EQ(view->outlines().size(), fresh.outlines().size());
    for (size_t i = 0; i < fresh.outlines().size(); ++i) {
        const ClickablePolygon* a = view->outlines()[i];
        const ClickablePolygon* b = fresh.outlines()[i];
        EXPECT_EQ(a->panel, b->panel) << i;
        EXPECT_EQ(a->polygon(), b->polygon()) << i;
        EXPECT_EQ(a->pen(), b->pen()) << i;
        EXPECT_EQ(a->brush(), b->brush()) << i;
        EXPECT_EQ(a->opacity(), b->opacity()) << i;
        EXPECT_EQ(a->zValue(), b->zValue()) << i;
        EXPECT_EQ(a->isVisible(), b->isVisible()) << i;
    }
    for (LabelLayer l : {LabelLayer::Columns, LabelLayer::Rows, LabelLayer::Tables}) {
        const auto x = view->labels(l), y = fresh.labels(l);
        ASSERT_EQ(x.size(), y.size());
        for (size_t i = 0; i < x.size(); ++i) {
            EXPECT_EQ(x[i].text, y[i].text);
            EXPECT_EQ(x[i].box, y[i].box);
        }
    }
    // Table labels were switched off before the reload, so none may be left over from the first
    // load. Of the rows, only that of table T remains.
    EXPECT_TRUE(view->labels(LabelLayer::Tables).empty());
    EXPECT_EQ(view->labels(LabelLayer::Rows).size(), 1u) << "C has a malformed point: no part in the labels";
    EXPECT_EQ(view->scene2d->sceneRect(), fresh.scene2d->sceneRect());
    EXPECT_EQ(view->scene2d->items().size(), fresh.scene2d->items().size());
    EXPECT_EQ(view->scene2d->itemsBoundingRect(), fresh.scene2d->itemsBoundingRect());
    EXPECT_EQ(view->transform(), fresh.transform());
    ASSERT_NE(view->_pixmap_item, nullptr);
    EXPECT_EQ(view->panel_items.size(), fresh.panel_items.size());
}

// A reload in a layer and filter (what a label tick box does) ends as a load
// followed by that layer and filter, whatever the outlines went through
// before: those changed one by one are given the look back, and a change
// of layer, filter or layer colours reaches every outline.
TEST_F(MapTest, ReloadInALayerEndsAsALoadThenLayerAndFilter) {
    const std::string proj = project_of(
        {rect_panel("a", 0, 0, 10, 10, R"(, "priority": "P1", "defect": "HOT-SPOT", "table_id": "T", "row": 1)"),
         rect_panel("b", 20, 0, 10, 10, R"(, "service_status": "NAPRAWIONY", "table_id": "T", "row": 1)"),
         rect_panel("c", 40, 0, 10, 10, R"(, "priority": "P4", "defect": "DIODA", "temperature": {"max_c": 70})"),
         rect_panel("d", 60, 0, 10, 10, R"(, "temperature": {"max_c": 20})")});
    load("{}", proj);
    // The name of the history layer comes from the function that defines it, so the test keeps no
    // spelling of its own.
    const QString history = history_layer_mode();
    struct Step {
        const char* what;
        // Brings the reloaded view into some earlier state. The reference never sees it, so any
        // trace it leaves after the reload counts as a difference.
        std::function<void(Map2DView&)> before;  // on the reloaded view only
        QString mode;
        bool defects_only;
    };
    // The same view goes through the whole list, so each step starts from what the last one left:
    // the filter goes on and off, the layer changes or stays, and single outlines are raised or
    // made opaque in between. The order of the entries is therefore part of the test.
    const Step steps[] = {
        {"from the first state", [](Map2DView&) {}, "IR + obrysy", false},
        {"selected and hovered", [](Map2DView& v) { v.set_selected_panel("a"); v.panel_items["c"]->setOpacity(1.0); },
         "IR + obrysy", false},
        {"filter on", [](Map2DView&) {}, "IR + obrysy", true},
        {"a sound panel selected under the filter", [](Map2DView& v) { v.set_selected_panel("b"); }, "IR + obrysy",
         true},
        {"other layer", [](Map2DView& v) { v.set_selected_panel("c"); }, "Termika", true},
        {"filter off", [](Map2DView& v) { v.panel_items["d"]->setZValue(90); }, "Termika", false},
        {"after a plain reload", [](Map2DView& v) { v.reload(); }, "Serwis", false},
        {"layer set alone before", [](Map2DView& v) { v.set_mode("P0–P4"); v.set_selected_panel("d"); }, "P0–P4",
         false},
        {"history classes given",
         [&](Map2DView& v) {
             v.set_mode(history);
             // Here a and c get a class while b and d have none, so the history layer has to
             // colour both sorts. The next step gives other classes under an unchanged layer name,
             // where a check of the name alone would keep old colours.
             v.set_history_classes({{"a", HistoryClass::New}, {"c", HistoryClass::Resolved}});
         },
         history, false},
        {"history classes changed", [](Map2DView& v) { v.set_history_classes({{"b", HistoryClass::Worsened}}); },
         history, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.before(*view);
        // The panel label flag flips in each step, so every reload has a label change to take in,
        // as it would after a click on a tick box.
        view->set_label_visibility(true, true, !view->show_panel_labels);
        view->reload(step.mode, step.defects_only);
        Map2DView fresh;
        // Read after the flip, so the reference uses the new value. Labels and history classes are
        // in place before its load, and layer and filter follow as separate calls.
        fresh.set_label_visibility(true, true, view->show_panel_labels);
        fresh.set_history_classes(view->history_classes);
        fresh.load(base(), manifest, project);
        fresh.set_mode(step.mode);
        fresh.set_defects_only(step.defects_only);
        EXPECT_EQ(view->mode, step.mode);
        EXPECT_EQ(view->defects_only, step.defects_only);
        expect_same_outlines(*view, fresh);
        EXPECT_EQ(view->scene2d->items().size(), fresh.scene2d->items().size());
        // Fatal on purpose: the images below take their size and source area from this rectangle,
        // so comparing them would say nothing if it differed.
        ASSERT_EQ(view->scene2d->sceneRect(), fresh.scene2d->sceneRect());
        // Paints the whole scene at four pixels per unit on black. Comparing pictures also catches
        // a wrong drawing order or a stale drawing, which the getters of the single outlines would
        // not show.
        auto drawn = [](QGraphicsScene& scene) {
            QImage image((scene.sceneRect().size() * 4).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            QPainter painter(&image);
            scene.render(&painter, QRectF(image.rect()), scene.sceneRect());
            return image;
        };
        EXPECT_EQ(drawn(*view->scene2d), drawn(*fresh.scene2d));
    }
}

}  // namespace
}  // namespace heliodex::test

namespace heliodex::test {
namespace {

// Draws the outlines of a store the way a map far out draws them: each a
// block of its pen colour over its outline's box, in stacking order.
class TinyReference : public QGraphicsItem {
public:
    // Keeps a reference and no copy, so the store must outlive the item. In the test below the
    // reference scene is declared after the store and is therefore destroyed first, together with
    // the item.
    explicit TinyReference(const MapOutlines& store) : store_(store) {}
    QRectF boundingRect() const override { return store_.bounds(); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const qreal base = painter->opacity();
        painter->setRenderHint(QPainter::Antialiasing, false);
        // Goes through the store in its own order, without sorting by z or checking visibility. It
        // is a valid reference only while that order is the stacking order and nothing is hidden.
        for (const ClickablePolygon& o : store_.all()) {
            // Multiplied with the opacity the painter came with, and set afresh from base each
            // time so that the factors do not pile up from one outline to the next.
            painter->setOpacity(base * o.opacity());
            // The alpha of the pen is kept and combines with the opacity: a pen alpha of 140 at
            // opacity 0.75 covers about 41 percent.
            painter->fillRect(o.boundingRect(), QColor::fromRgba(o.pen().color().rgba()));
        }
    }

private:
    const MapOutlines& store_;
};

}  // namespace

// Far out, outlines a few pixels across are drawn as blocks of their pen
// colour: pixel for pixel what one fill of each box gives, overlaps and
// translucent colours included.
TEST(MapOutlinesFarOut, TinyOutlinesAreBlocksOfTheirPenColour) {
    QGraphicsScene scene;
    MapOutlines store(scene);
    // The outlines share one empty record, since the drawing under test depends on their geometry
    // and colours.
    const JsonPtr panel = make_empty_object();
    const QRgb colours[] = {qRgba(200, 40, 40, 255), qRgba(20, 213, 110, 255), qRgba(215, 165, 42, 140),
                            qRgba(107, 122, 136, 255)};
    // A grid of 20 by 20 with small shifts. Outlines are 10.3 by 7.9 on steps of 9 and 7, so many
    // overlap and the drawing order matters. For i = 21 the row is 1, x is 9 and y is 7 + 0.9 =
    // 7.9.
    for (int i = 0; i < 400; ++i) {
        const int row = i / 20;
        const double x = (i % 20) * 9.0 + (i % 3) * 1.7, y = row * 7.0 + (i % 5) * 0.9;
        const std::vector<QPointF> points{{x, y}, {x + 10.3, y}, {x + 10.3, y + 7.9}, {x, y + 7.9}};
        // Two colours alternate within a run of seven and change from run to run, so neighbours
        // usually differ. For i = 15 the index is 2 + 1 = 3, the last colour.
        const QRgb pen = colours[(i / 7 + i % 2) % 4];
        store.add(points, panel, quint32(i), true, i % 2 == 0, pen, i % 2 ? 2.5 : 1.5, qRgba(9, 9, 9, 90),
                  i % 9 == 0 ? 1.0 : 0.75, 2.0);
    }
    // Comes after the last add and before the bounds are read or anything is drawn.
    store.finish();

    QGraphicsScene reference_scene;
    reference_scene.addItem(new TinyReference(store));
    // One source rectangle for both scenes, so that the same scene point falls on the same pixel.
    // Left to their own scene rectangles, they could be scaled differently.
    const QRectF source = store.bounds();
    // Over 4.5 scene units a pixel: every outline is under three pixels.
    for (const QSize size : {QSize(40, 33), QSize(37, 30)}) {
        // Two image sizes shift the box edges against the pixel grid, so a match in rounding at
        // one scale is not enough. The map is about 185 units wide, which gives some 4.6 units a
        // pixel at 40 pixels.
        auto render = [&](QGraphicsScene& s) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            QPainter painter(&image);
            // Antialiasing is on when the scene starts to paint, and the reference switches it off
            // for itself. The blocks of the store must come out with hard edges all the same.
            painter.setRenderHint(QPainter::Antialiasing);
            s.render(&painter, QRectF(QPointF(0, 0), size), source);
            return image;
        };
        const QImage drawn = render(scene), expected = render(reference_scene);
        int coloured = 0, differing = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                coloured += drawn.pixel(x, y) != qRgb(0, 0, 0);
                differing += drawn.pixel(x, y) != expected.pixel(x, y);
            }
        }
        EXPECT_EQ(differing, 0) << size.width();
        // Two blank images would also agree in every pixel. Requiring more than half of the
        // picture to be coloured makes sure that something was drawn.
        EXPECT_GT(coloured, drawn.width() * drawn.height() / 2);
    }
}

}  // namespace heliodex::test
