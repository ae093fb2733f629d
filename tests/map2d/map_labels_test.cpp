// Table, row and column labels: grouping, texts, geometry and styles.
#include "map_test_util.h"

#include "map_labels.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace heliodex::test {
namespace {

// The label is a copy, but layer is a borrowed pointer into the view's label set: font, colours
// and items read through it are those the layer has at that moment, not those it had when the
// Label was made.
struct Label {
    MapLabel label;
    const MapLabelLayer* layer = nullptr;
};

// Labels of one layer (by the z value of their text), in drawing order.
std::vector<Label> labels(Map2DView& view, qreal text_z) {
    std::vector<Label> out;
    // The layer order fixes the order of the result, though the z filter leaves one kind in these
    // tests: 55 picks columns, 57 rows and 60 tables.
    for (LabelLayer l : {LabelLayer::Columns, LabelLayer::Rows, LabelLayer::Tables}) {
        const MapLabelLayer* layer = view.label_set().get(l);
        // A layer whose labels are switched off is null in the label set, so the pointer is tested
        // before its text item is asked for its z value.
        if (!layer || layer->text_item->zValue() != text_z) continue;
        for (const MapLabel& m : layer->labels()) out.push_back({m, layer});
    }
    return out;
}

std::vector<QString> texts(const std::vector<Label>& ls) {
    std::vector<QString> out;
    out.reserve(ls.size());
    for (const Label& l : ls) out.push_back(l.label.text);
    return out;
}

// The ASSERT on the pointer ends only this helper, not the test that called it. Colours are
// compared with their alpha, so fill must carry the right opacity too.
void expect_style(const Label& l, qreal point_size, const char* pen, qreal pen_width, QColor fill, qreal z_box) {
    ASSERT_TRUE(l.layer);
    EXPECT_TRUE(l.layer->font.bold());
    EXPECT_EQ(l.layer->font.pointSizeF(), point_size);
    EXPECT_EQ(l.layer->font.family(), QFont().family());
    EXPECT_EQ(l.layer->text_colour, QColor("#FFFFFF"));
    EXPECT_EQ(l.layer->pen.color(), QColor(pen));
    EXPECT_EQ(l.layer->pen.widthF(), pen_width);
    EXPECT_EQ(l.layer->brush.color(), fill);
    EXPECT_EQ(l.layer->box_item->zValue(), z_box);
    // Neither the text nor the box may take clicks, hover or a cursor, otherwise a label would get
    // between the mouse and the panels beneath it.
    for (QGraphicsItem* item : {l.layer->text_item, l.layer->box_item}) {
        EXPECT_EQ(item->acceptedMouseButtons(), Qt::NoButton);
        EXPECT_FALSE(item->acceptHoverEvents());
        EXPECT_FALSE(item->hasCursor());
    }
}

// What a simple text item of the layer's font makes of the text: the size
// every label geometry is computed from.
QSizeF text_size(const Label& l) {
    // The font must be set before the size is read, because the bounding rectangle follows the
    // item's current font.
    QGraphicsSimpleTextItem item(l.label.text);
    item.setFont(l.layer->font);
    return item.boundingRect().size();
}

// The extra text is raw JSON that starts with a comma, since it continues a record that already
// has fields.
std::string p(const std::string& id, double x, double y, double w, double h, const std::string& extra) {
    return rect_panel(id, x, y, w, h, extra);
}

TEST_F(MapTest, RowLabelTextsAndGeometry) {
    load("{}", project_of({
                   p("a", 100, 50, 20, 10, R"(, "table_id": "T", "row": 3)"),
                   p("b", 130, 52, 20, 10, R"(, "table_id": "T", "row": "3")"),  // same row text as a
                   p("c", 100, 100, 20, 10, R"(, "table_id": "T", "row": "R3")"),
                   p("d", 100, 150, 20, 10, R"(, "table_id": "T", "row": "r3")"),
                   p("e", 100, 200, 20, 10, R"(, "table_id": "T", "row": "A")"),
                   p("f", 100, 250, 20, 10, R"(, "table_id": "T", "row": 0)"),
                   p("g", 100, 300, 20, 10, R"(, "table_id": "T", "row": null)"),
                   p("h", 100, 350, 20, 10, R"(, "table_id": "T", "row": "")"),
                   p("i", 100, 400, 20, 10, R"(, "row": 9, "col": 9)"),  // no table: no labels at all
                   p("j", 100, 450, 20, 10, R"(, "table_id": "", "row": 8)"),
               }));
    const auto rows = labels(*view, 57);
    // Ten panels give five labels. The number 3 and the text "3" are one row, while "R3" is
    // another row that happens to read the same. A leading R or r is kept and other texts get an R
    // in front. Zero is a real row, but null, an empty text and a missing or empty table give no
    // label.
    EXPECT_EQ(texts(rows), (std::vector<QString>{"R3", "R3", "r3", "RA", "R0"}));
    ASSERT_FALSE(rows.empty());
    // Row "3": the union of a and b is (100, 50)-(150, 62).
    const Label& r = rows[0];
    const QSizeF tb = text_size(r);
    EXPECT_EQ(r.label.text_size, tb);
    // The text ends 8 units left of the row and is centred on its height: (50 + 62) / 2 = 56. With
    // the box 4 units wider on each side, the box ends at x = 96, 4 units clear of the row.
    const QPointF pos(100 - tb.width() - 8, 56 - tb.height() / 2);
    EXPECT_EQ(r.label.text_pos, pos);
    EXPECT_EQ(r.label.box, QRectF(pos.x() - 4, pos.y() - 2, tb.width() + 8, tb.height() + 4));
    expect_style(r, 9.0, "#8C6500", 0.5, QColor(120, 85, 0, 225), 56);
    // Panels i and j add no table label either, so a missing and an empty table_id are treated
    // alike.
    EXPECT_EQ(texts(labels(*view, 60)), (std::vector<QString>{"T"}));
    EXPECT_TRUE(texts(labels(*view, 55)).empty());  // no panel has a column
    EXPECT_EQ(row_label_text("R"), "R");
    // Called directly, an empty text still gives the bare prefix; it is the grouping that keeps
    // empty rows from getting a label.
    EXPECT_EQ(row_label_text(""), "R");
    // An accented letter is not taken for an r, so the prefix is still added.
    EXPECT_EQ(row_label_text("ŕ1"), "Rŕ1");
}

TEST_F(MapTest, ColumnAnchorsTakeTheTopmostPanelFirstOnTies) {
    load("{}", project_of({
                   p("p1", 300, 200, 20, 10, R"(, "table_id": "T2", "col": 1)"),
                   p("p2", 400, 200, 20, 10, R"(, "table_id": "T2", "col": "1")"),  // tie: p1 keeps it
                   p("p3", 500, 210, 20, 10, R"(, "table_id": "T2", "col": 2)"),
                   p("p4", 600, 205, 20, 10, R"(, "table_id": "T2", "col": 2)"),  // higher: takes it
                   p("p5", 700, 200, 20, 10, R"(, "table_id": "T3", "col": 1)"),  // another table
                   p("p6", 800, 200, 20, 10, R"(, "table_id": "T2", "col": 0)"),
                   p("p7", 900, 200, 20, 10, R"(, "table_id": "T2", "col": null)"),
               }));
    const auto cols = labels(*view, 55);
    // Seven panels give four labels: p1 and p2 share column 1, p3 and p4 share column 2, table T3
    // has its own column 1, 0 counts as a column and null does not. A label keeps the place of its
    // column's first panel, even when a later panel takes over as anchor.
    ASSERT_EQ(texts(cols), (std::vector<QString>{"1", "2", "1", "0"}));
    // Each centre is the anchor's left edge plus half its width of 20, so column 2 is at 600 + 10
    // = 610, from p4 and not from p3.
    const double expected_cx[] = {310, 610, 710, 810};
    const double expected_top[] = {200, 205, 200, 200};
    for (size_t i = 0; i < cols.size(); ++i) {
        const QSizeF tb = text_size(cols[i]);
        // The text is centred over the anchor and ends 3 units above it. The box reaches 1 unit
        // further down, so 2 units stay free between box and panel.
        const QPointF pos(expected_cx[i] - tb.width() / 2, expected_top[i] - tb.height() - 3);
        EXPECT_EQ(cols[i].label.text_pos, pos) << i;
        EXPECT_EQ(cols[i].label.box, QRectF(pos.x() - 3, pos.y() - 1, tb.width() + 6, tb.height() + 2)) << i;
        expect_style(cols[i], 8.5, "#09131D", 0.4, QColor(4, 12, 25, 220), 54);
    }
}

TEST_F(MapTest, TableLabelGeometryAndMalformedPanels) {
    load("{}", project_of({
                   p("q1", 700, 700, 40, 20, R"(, "table_id": "T4", "row": 1, "col": 1)"),
                   p("q2", 750, 710, 40, 20, R"(, "table_id": "T4", "row": 1, "col": 2)"),
                   // One unreadable point: an outline, but no part in the labels.
                   R"({"panel_id": "q3", "table_id": "T4", "row": 1, "col": 1,
                       "polygon_2d": [[600, 600], [900, 600], [900, 650], ["x", 1]]})",
                   p("q4", 10, 10, 5, 5, R"(, "table_id": 17)"),
               }));
    ASSERT_NE(view->panel_items.value("q3"), nullptr);
    // The point that cannot be read is dropped and the other three still make an outline.
    EXPECT_EQ(view->panel_items["q3"]->polygon().size(), 3);

    const auto tables = labels(*view, 60);
    // A numeric table_id is used as its text, and q4, having neither row nor column, adds only a
    // table label.
    ASSERT_EQ(texts(tables), (std::vector<QString>{"T4", "17"}));
    const Label& t = tables[0];
    const QSizeF tb = text_size(t);
    // T4's box is q1 and q2 only: (700, 700)-(790, 730).
    EXPECT_EQ(t.label.text_pos, QPointF(706, 700 - tb.height() - 27));
    // The text is inset by 6 and 3 units, so the box starts exactly at the table's left edge and
    // ends 24 units above its top: 700 - 30 + 6 = 676. If q3 counted, both left and top would be
    // 600.
    EXPECT_EQ(t.label.box, QRectF(700, 700 - tb.height() - 30, tb.width() + 12, tb.height() + 6));
    expect_style(t, 10.5, "#14558C", 0.6, QColor(0, 70, 130, 220), 59);

    const auto rows = labels(*view, 57);
    ASSERT_EQ(texts(rows), (std::vector<QString>{"R1"}));
    // The row spans 700 to 730, so its middle is 715. With q3's readable points it would span 600
    // to 730 and the middle would be 665.
    EXPECT_EQ(rows[0].label.text_pos.y(), 715 - text_size(rows[0]).height() / 2);

    const auto cols = labels(*view, 55);
    ASSERT_EQ(texts(cols), (std::vector<QString>{"1", "2"}));
    // Being higher than q1, q3 would win column 1 if it took part; the expected centre is that of
    // q1, 700 + 20 = 720.
    EXPECT_EQ(cols[0].label.text_pos.x(), 720 - text_size(cols[0]).width() / 2) << "q3 is not the anchor";
}

TEST_F(MapTest, LabelFlagsChooseTheLayersAtTheNextLoad) {
    const std::string proj = project_of({p("a", 100, 100, 20, 10, R"(, "table_id": "T", "row": 1, "col": 1)"),
                                         p("b", 130, 100, 20, 10, R"(, "table_id": "T", "row": 1, "col": 2)")});
    struct Case {
        bool tables, rows, cols;
        size_t n_tables, n_rows, n_cols;
    };
    // Both panels share one table and one row but have different columns, hence the counts 1, 1
    // and 2 when a layer is on. A layer that is off must have no labels at all, not hidden ones.
    for (const Case& c : {Case{true, true, true, 1, 1, 2}, Case{false, true, true, 0, 1, 2},
                          Case{true, false, true, 1, 0, 2}, Case{true, true, false, 1, 1, 0},
                          Case{false, false, false, 0, 0, 0}}) {
        // The flags are set before the load because the load is what builds the layers from them.
        view->set_label_visibility(c.tables, c.rows, c.cols);
        load("{}", proj);
        EXPECT_EQ(labels(*view, 60).size(), c.n_tables);
        EXPECT_EQ(labels(*view, 57).size(), c.n_rows);
        EXPECT_EQ(labels(*view, 55).size(), c.n_cols);
    }
    // All off: the scene is the message and the outlines only (one item draws both outlines).
    EXPECT_EQ(view->scene2d->items().size(), 2);
    EXPECT_EQ(view->outlines().size(), 2u);
}

// The whole scene drawn at `zoom` pixels per scene unit.
QImage scene_image(Map2DView& v, qreal zoom) {
    const QRectF source = v.scene2d->sceneRect();
    QImage image((source.size() * zoom).toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so without this fill two renderings of the same scene
    // could compare as different.
    image.fill(Qt::black);
    QPainter painter(&image);
    v.scene2d->render(&painter, QRectF(image.rect()), source);
    return image;
}

TEST_F(MapTest, ReloadWithOtherLabelFlagsDrawsWhatALoadDraws) {
    std::vector<std::string> panels;
    for (int t = 0; t < 3; ++t)
        for (int r = 1; r <= 2; ++r)
            for (int c = 1; c <= 4; ++c) {
                const std::string id = "T" + std::to_string(t) + "-" + std::to_string(r) + "-" + std::to_string(c);
                panels.push_back(p(id, 100 + t * 140 + c * 30, 100 + r * 14, 28, 12,
                                   R"(, "table_id": "T)" + std::to_string(t) + R"(", "row": )" + std::to_string(r) +
                                       R"(, "col": )" + std::to_string(c)));
            }
    const std::string proj = project_of(panels);
    struct Flags {
        bool tables, rows, cols, constant;
    };
    // From all labels on, one flag changes at a time, panel labels among
    // them, at both kinds of drawing.
    const Flags steps[] = {{false, true, true, false}, {false, false, true, false}, {true, false, true, true},
                           {true, true, true, true},   {true, true, false, true},  {true, true, true, false},
                           {true, false, false, false}, {true, true, true, false}};
    // The map is loaded once, and each step then starts from what the previous one left behind.
    // That is how leftovers of an earlier set of flags would show up.
    view->set_label_visibility(true, true, true);
    load("{}", proj);
    for (const Flags& f : steps) {
        SCOPED_TRACE(testing::Message() << f.tables << f.rows << f.cols << f.constant);
        view->set_constant_size_labels(f.constant);
        view->set_label_visibility(f.tables, f.rows, f.cols);
        view->reload();
        // The reference is a new view that gets the same flags before its first load, so nothing
        // from earlier steps can be in it.
        Map2DView fresh;
        fresh.set_constant_size_labels(f.constant);
        fresh.set_label_visibility(f.tables, f.rows, f.cols);
        fresh.load(base(), manifest, project);
        EXPECT_EQ(view->scene2d->items().size(), fresh.scene2d->items().size());
        EXPECT_EQ(view->scene2d->sceneRect(), fresh.scene2d->sceneRect());
        for (LabelLayer l : {LabelLayer::Columns, LabelLayer::Rows, LabelLayer::Tables}) {
            const auto a = view->labels(l), b = fresh.labels(l);
            // The sizes must match before the loop below, which indexes both lists by the length
            // of the first.
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].text, b[i].text);
                EXPECT_EQ(a[i].box, b[i].box);
                EXPECT_EQ(a[i].text_pos, b[i].text_pos);
            }
        }
        // Which labels are drawn depends on the zoom, so equal geometry is not enough: the
        // pictures are compared pixel by pixel zoomed out, at full size and zoomed in.
        for (qreal zoom : {0.25, 1.0, 3.0}) EXPECT_EQ(scene_image(*view, zoom), scene_image(fresh, zoom)) << zoom;
    }
}

TEST_F(MapTest, LabelsIgnoreModeFilterAndSelection) {
    load("{}", project_of({p("a", 100, 100, 20, 10, R"(, "table_id": "T", "row": 1, "col": 1)")}));
    const auto before = labels(*view, 60);
    ASSERT_EQ(before.size(), 1u);
    // The colour is copied now because before holds only a pointer to the layer. Reading its brush
    // after the changes would give the present colour, and the comparison would prove nothing.
    const QColor fill = before[0].layer->brush.color();
    view->set_defects_only(true);
    view->set_mode("Termika");
    view->set_selected_panel("a");
    for (qreal z : {55, 57, 60}) {
        const auto ls = labels(*view, z);
        ASSERT_EQ(ls.size(), 1u);
        EXPECT_TRUE(ls[0].layer->text_item->isVisible());
        EXPECT_TRUE(ls[0].layer->box_item->isVisible());
    }
    EXPECT_EQ(labels(*view, 60)[0].layer->brush.color(), fill);
}

// Column labels of one table, 10 panels of `pitch` units from x = 100.
std::string columns_of(double pitch, int count) {
    std::vector<std::string> panels;
    // A negative count turned into size_t would be a huge number and make reserve throw; with the
    // clamp it simply gives no panels, as the loop does.
    panels.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int c = 0; c < count; ++c) {
        // Panels are one unit narrower than the pitch, which leaves a gap of one unit. Numbering
        // from 10 gives every label two digits for up to 90 columns, so their widths are nearly
        // alike.
        panels.push_back(p("c" + std::to_string(c), 100 + c * pitch, 100, pitch - 1, 20,
                           R"(, "table_id": "T", "col": )" + std::to_string(10 + c)));
    }
    return project_of(panels);
}

// Turns the per-label flags for a zoom into the indices of the labels drawn, which can be compared
// with an expected list.
std::vector<int> shown(const MapLabelLayer& layer, qreal lod) {
    std::vector<int> out;
    const auto& s = layer.shown_at(lod);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i]) out.push_back(int(i));
    }
    return out;
}

TEST_F(MapTest, LabelsThatWouldRunTogetherAreLeftOutUntilTheViewZoomsIn) {
    struct Case {
        const char* name;
        double pitch;  // distance between the columns' centres, in scene units
        qreal lod;     // pixels per scene unit
        int step;      // every step-th label is drawn; 0: as many as fit
    };
    // Two-digit column labels are about 20 units wide with their boxes.
    const Case cases[] = {
        {"apart: all when zoomed in", 40, 2.0, 1},
        {"overlapping: thinned at any zoom", 12, 1.0, 0},
        {"overlapping, zoomed far in", 12, 40.0, 0},
        {"overlapping, zoomed out: fewer still", 12, 0.1, 0},
        {"apart by little: thinned when zoomed out", 40, 0.05, 0},
    };
    for (const Case& c : cases) {
        load("{}", columns_of(c.pitch, 10));
        const MapLabelLayer* layer = view->label_set().get(LabelLayer::Columns);
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->size(), 10u);
        const auto ls = layer->labels();
        const qreal width = ls[0].box.width();
        // These two bounds make the case table valid for whatever font is in use. Wider than 12
        // means columns 12 apart collide at any zoom; the upper bound means columns 40 apart all
        // fit at 2 pixels per unit, where the gap takes GAP_PIXELS / 2 units.
        ASSERT_GT(width, 12) << "the case table expects two-digit labels wider than 12 units";
        ASSERT_LT(width, 40 - MapLabelLayer::GAP_PIXELS / 2.0);
        // Labels k columns apart are drawn both when their boxes stay the
        // gap apart on screen.
        int step = c.step;
        // The gap is fixed in pixels, so in scene units it grows as the view zooms out. With a
        // label 20 units wide and a gap that comes to 2 units, a pitch of 12 gives 22 / 12,
        // rounded up to 2: labels 0, 2, 4, 6 and 8 are drawn.
        if (step == 0) step = int(std::ceil((width + MapLabelLayer::GAP_PIXELS / c.lod) / c.pitch));
        // Guards the case table itself: a case meant to be thinned would test nothing if all its
        // labels fitted.
        if (c.step == 0) { EXPECT_GE(step, 2) << c.name; }
        std::vector<int> expected;
        // The first label is always among those drawn, and the others are counted from it.
        for (int i = 0; i < 10; i += step) expected.push_back(i);
        EXPECT_EQ(shown(*layer, c.lod), expected) << c.name;
        // Whatever is drawn, every label keeps its text and place.
        for (size_t i = 0; i < ls.size(); ++i) {
            EXPECT_EQ(ls[i].text, QString::number(10 + int(i)));
            // The centre is that of the panel: with a pitch of 12, label 3 is centred at 100 + 36
            // + 5.5 = 141.5. Half the text width was subtracted to place the text and is added
            // back here, so the comparison allows for rounding.
            EXPECT_DOUBLE_EQ(ls[i].text_pos.x() + ls[i].text_size.width() / 2, 100 + i * c.pitch + (c.pitch - 1) / 2);
        }
    }
}

TEST_F(MapTest, LabelLeftOutIsNotPainted) {
    // Two rows whose labels overlap: the second row's label is not drawn.
    load("{}", project_of({p("a", 100, 100, 30, 10, R"(, "table_id": "T", "row": 1)"),
                           p("b", 100, 104, 30, 10, R"(, "table_id": "T", "row": 2)"),
                           p("c", 100, 300, 30, 10, R"(, "table_id": "T", "row": 3)")}));
    const auto rows = view->labels(LabelLayer::Rows);
    ASSERT_EQ(rows.size(), 3u);
    // Checks the premise: with this font the labels of rows 4 units apart really do overlap.
    ASSERT_TRUE(rows[0].box.intersects(rows[1].box));
    // Where only the second label's box lies (below the first one's).
    const QPointF only_second(rows[1].box.center().x(), rows[1].box.bottom() - 1);
    ASSERT_FALSE(rows[0].box.contains(only_second));
    // The same spot in the third label's box, 1 unit above its bottom edge. The box reaches 2
    // units below the text, so the point lies on plain fill, clear of both glyphs and border.
    const QPointF third = rows[2].box.center() + QPointF(0, rows[2].box.height() / 2 - 1);
    auto colour_at = [&](const QPointF& scene_point, qreal zoom) {
        QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        // The source is centred on the point, which therefore lands on pixel (200, 200). At zoom 4
        // it covers 100 by 100 scene units.
        const QRectF source(scene_point - QPointF(200 / zoom, 200 / zoom), QSizeF(400 / zoom, 400 / zoom));
        view->scene2d->render(&painter, QRectF(image.rect()), source);
        painter.end();
        return QColor(image.pixel(200, 200));
    };
    const QColor row_fill = QColor(120, 85, 0);
    auto near_fill = [&](const QColor& c) {
        // The fill is drawn at alpha 225 over black.
        return std::abs(c.red() - row_fill.red() * 225 / 255) < 12 && std::abs(c.green() - row_fill.green() * 225 / 255) < 12;
    };
    EXPECT_TRUE(near_fill(colour_at(third, 4.0))) << "a label clear of the others is drawn";
    EXPECT_FALSE(near_fill(colour_at(only_second, 4.0))) << "the overlapping one is not";
}

TEST(MapLabelGroups, GroupsInFirstAppearanceOrder) {
    auto doc = json(project_of({p("a", 0, 0, 10, 10, R"(, "table_id": "B", "row": 2)"),
                                p("b", 20, 5, 10, 10, R"(, "table_id": "A", "row": 1)"),
                                p("c", -5, 30, 10, 10, R"(, "table_id": "B", "row": 1)"),
                                p("d", 40, -8, 10, 10, R"(, "table_id": "B", "row": 2)")}));
    std::vector<JsonPtr> panels;
    for (const auto& v : (*doc)["panels"].GetArray()) panels.push_back(json_alias(doc, &v));
    // With false the column pass is skipped; tables and rows are grouped all the same.
    const LabelGroups g = group_map_labels(panels, false);
    ASSERT_EQ(g.grouped.size(), 2u);
    EXPECT_EQ(g.grouped[0].first, "B");
    // B's box takes each edge from whichever of its panels reaches furthest: left -5 and bottom 40
    // from c, top -8 and right 50 from d. Panel b belongs to A and has no part in it.
    EXPECT_EQ(g.grouped[0].second.left, -5);
    EXPECT_EQ(g.grouped[0].second.top, -8);
    EXPECT_EQ(g.grouped[0].second.right, 50);
    EXPECT_EQ(g.grouped[0].second.bottom, 40);
    EXPECT_EQ(g.grouped[1].first, "A");
    ASSERT_EQ(g.row_groups.size(), 3u);
    // The key is table and row together, so row 1 of A and row 1 of B stay apart. Panel d comes
    // last but joins the group that a opened, which widens it to 50 without moving it in the
    // order.
    EXPECT_EQ(g.row_groups[0].first, (std::pair<std::string, std::string>{"B", "2"}));
    EXPECT_EQ(g.row_groups[0].second.right, 50);
    EXPECT_EQ(g.row_groups[1].first, (std::pair<std::string, std::string>{"A", "1"}));
    EXPECT_EQ(g.row_groups[2].first, (std::pair<std::string, std::string>{"B", "1"}));
    EXPECT_TRUE(g.table_columns.empty()) << "no column pass without column labels";
}

// A column is its text: a number and the text that writes it are one column,
// texts that only read as the same number ("05", "5.0") are others.
TEST(MapLabelGroups, ColumnsAreTheirTexts) {
    // Thirteen values make nine columns: 5 occurs three times, 0 and 12345 twice each, as number
    // and as text. The literal 5.0 keeps its decimals and so differs from 5.
    const char* cols[] = {"5", "\"5\"", "\"05\"", "5.0", "\"0\"", "0", "12345", "\"12345\"", "-5", "\"x\"",
                          "\"5\"", "4096", "\"9999\""};
    std::vector<std::string> records;
    for (size_t i = 0; i < std::size(cols); ++i) {
        // Each later panel lies higher: a column's anchor is its last panel.
        records.push_back(p("c" + std::to_string(i), 10.0 * double(i), 100.0 - double(i), 5, 5,
                            std::string(R"(, "table_id": "T", "col": )") + cols[i]));
    }
    // The same column text in another table must get an entry of its own.
    records.push_back(p("u", 0, 0, 5, 5, R"(, "table_id": "U", "col": 5)"));  // another table
    auto doc = json(project_of(records));
    std::vector<JsonPtr> panels;
    for (const auto& v : (*doc)["panels"].GetArray()) panels.push_back(json_alias(doc, &v));
    const LabelGroups g = group_map_labels(panels, true);
    std::vector<std::pair<std::string, std::string>> keys;
    for (const auto& [key, anchor] : g.table_columns) keys.push_back(key);
    using K = std::pair<std::string, std::string>;
    // Keys stand in the order of first appearance, although the anchors of repeated columns come
    // from later panels.
    EXPECT_EQ(keys, (std::vector<K>{{"T", "5"}, {"T", "05"}, {"T", "5.0"}, {"T", "0"}, {"T", "12345"}, {"T", "-5"},
                                    {"T", "x"}, {"T", "4096"}, {"T", "9999"}, {"U", "5"}}));
    ASSERT_EQ(g.table_columns.size(), keys.size());
    // Panel i has its top at 100 - i and the last "5" has index 10, so the anchor's top is 90. The
    // number 0 has index 5 and the text "12345" index 7, which gives 95 and 93 below.
    EXPECT_EQ(g.table_columns[0].second.top, 100.0 - 10) << "the last \"5\" lies highest";
    EXPECT_EQ(g.table_columns[3].second.top, 100.0 - 5) << "\"0\" and 0 are one column";
    EXPECT_EQ(g.table_columns[4].second.top, 100.0 - 7);
}

}  // namespace
}  // namespace heliodex::test
