// Map labels of a constant size on screen: which labels are drawn as the
// wheel zooms in, that those drawn never overlap, and that all come back.
#include "map_test_util.h"

#include "map_labels.h"

#include <QApplication>
#include <QGraphicsItem>
#include <QImage>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace heliodex::test {
namespace {

constexpr int kTables = 3, kColumns = 60;
constexpr double kPanelW = 10, kPanelH = 6, kGap = 1, kTablePitch = 100;

// Three tables one above the other, each of two rows of kColumns panels
// (columns 100 and up, so that every column label has three digits).
std::string tight_farm() {
    std::vector<std::string> panels;
    for (int t = 0; t < kTables; ++t) {
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                const std::string extra = R"(, "table_id": "T)" + std::to_string(t + 1) +
                                          R"(", "row": )" + std::to_string(r + 1) +
                                          R"(, "col": )" + std::to_string(100 + c);
                panels.push_back(rect_panel("p" + std::to_string(panels.size()), 50 + c * (kPanelW + kGap),
                                            100 + t * kTablePitch + r * (kPanelH + kGap), kPanelW, kPanelH, extra));
            }
        }
    }
    return project_of(panels);
}

class MapLabelsOnScreen : public MapTest {
protected:
    void wheel(int steps) {
        QWidget* vp = view->viewport();
        const QPointF centre = QRectF(vp->rect()).center();
        for (int i = 0; i < steps; ++i) {
            QWheelEvent ev(centre, vp->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
            QApplication::sendEvent(vp, &ev);
        }
    }
    // The labels of `layer` drawn at the view's zoom, by index.
    std::vector<size_t> drawn(LabelLayer layer) const {
        const MapLabelLayer& l = *view->label_set().get(layer);
        const std::vector<char>& shown = l.shown_at(view->transform().m11());
        std::vector<size_t> out;
        for (size_t i = 0; i < shown.size(); ++i) {
            if (shown[i]) out.push_back(i);
        }
        return out;
    }
};

struct Zoom {
    const char* name;
    int wheel_steps;  // from the fitted view
    bool all_back;
};
const Zoom kZooms[] = {{"fitted", 0, false}, {"zoomed in", 5, false}, {"deepest", 16, true}};

TEST_F(MapLabelsOnScreen, ThinnedAtEachZoomAndAllBackWhenThereIsRoom) {
    // One pass for each layer alone (which of its labels are drawn), then
    // one with all three (no label covers another, and columns and rows
    // give way to the layers above them).
    struct Pass {
        bool tables, rows, columns;
    };
    const Pass passes[] = {{false, false, true}, {false, true, false}, {true, false, false}, {true, true, true}};
    for (const Pass& pass : passes) {
        view->set_label_visibility(pass.tables, pass.rows, pass.columns);
        view->set_constant_size_labels(false);
        load("{}", tight_farm());
        show();
        const QRectF scene_rect = view->sceneRect();
        view->set_constant_size_labels(true);
        EXPECT_EQ(view->sceneRect(), scene_rect) << "the option draws differently, it does not reload";
        std::vector<LabelLayer> layers;
        for (LabelLayer l : {LabelLayer::Columns, LabelLayer::Rows, LabelLayer::Tables}) {
            if (view->label_set().get(l)) layers.push_back(l);
        }
        const bool all = layers.size() == 3;
        int steps_done = 0;
        size_t columns_before = 0;
        for (const Zoom& c : kZooms) {
            wheel(c.wheel_steps - steps_done);
            steps_done = c.wheel_steps;
            const qreal lod = view->transform().m11();
            const QTransform to_device = view->viewportTransform();
            // Every label drawn, of every layer shown, on screen.
            std::vector<std::pair<QRectF, QString>> boxes;
            for (LabelLayer layer : layers) {
                const MapLabelLayer& l = *view->label_set().get(layer);
                const std::vector<MapLabel> labels = l.labels();
                const std::vector<size_t> shown = drawn(layer);
                ASSERT_FALSE(shown.empty()) << c.name;
                for (size_t i : shown) {
                    const QRectF box = l.device_box(i, to_device);
                    EXPECT_EQ(box.size(), labels[i].box.size()) << c.name << ": the size on screen is kept";
                    boxes.emplace_back(box, labels[i].text);
                }
                if (c.all_back) { EXPECT_EQ(shown.size(), labels.size()) << c.name; }
            }
            for (size_t a = 0; a < boxes.size(); ++a) {
                for (size_t b = a + 1; b < boxes.size(); ++b) {
                    EXPECT_FALSE(boxes[a].first.intersects(boxes[b].first))
                        << c.name << ": " << boxes[a].second.toStdString() << " and " << boxes[b].second.toStdString();
                }
            }

            if (pass.columns && !all) {
                // In each table every k-th column, k the fewest columns whose
                // pitch on screen holds a label and the gap.
                const MapLabelLayer& columns = *view->label_set().get(LabelLayer::Columns);
                const double width = columns.labels()[0].box.width();
                const int k = int(std::ceil((width + MapLabelLayer::GAP_PIXELS) / ((kPanelW + kGap) * lod)));
                std::vector<size_t> expected;
                for (int t = 0; t < kTables; ++t) {
                    for (int col = 0; col < kColumns; col += k) expected.push_back(size_t(t * kColumns + col));
                }
                EXPECT_EQ(drawn(LabelLayer::Columns), expected) << c.name << " (every " << k << ")";
                if (!c.all_back) { EXPECT_GT(k, 1) << c.name; }
                EXPECT_GT(expected.size(), columns_before) << c.name << ": more return as the view zooms in";
                columns_before = expected.size();
            }
            if (pass.rows && !all) {
                // Rows 7 units apart: the second row of a table once it has room.
                const MapLabelLayer& rows = *view->label_set().get(LabelLayer::Rows);
                const bool both = (kPanelH + kGap) * lod >= rows.labels()[0].box.height() + MapLabelLayer::GAP_PIXELS;
                EXPECT_EQ(drawn(LabelLayer::Rows).size(), size_t(both ? 2 * kTables : kTables)) << c.name;
                EXPECT_EQ(both, c.all_back) << c.name;
            }
            if (pass.tables && !all) { EXPECT_EQ(drawn(LabelLayer::Tables).size(), size_t(kTables)) << c.name; }
            if (all) {
                // A column gives way to the row label beside it: the first
                // column of the farm, always drawn alone, is left out while
                // the label of its row reaches over its place.
                const std::vector<size_t> with_rows = drawn(LabelLayer::Columns);
                const MapLabelLayer& rows = *view->label_set().get(LabelLayer::Rows);
                const qreal g = MapLabelLayer::GAP_PIXELS;
                const bool covered = view->label_set().get(LabelLayer::Columns)->device_box(0, to_device)
                                         .adjusted(-g, -g, g, g)
                                         .intersects(rows.device_box(0, to_device));
                EXPECT_EQ(covered, !c.all_back) << c.name;
                EXPECT_EQ(std::count(with_rows.begin(), with_rows.end(), 0u), covered ? 0 : 1) << c.name;
                EXPECT_EQ(drawn(LabelLayer::Tables).size(), size_t(kTables)) << c.name;

                // What is painted is what device_box says: the dark column
                // fill inside the box of a drawn label in view, beside its text.
                const MapLabelLayer& columns = *view->label_set().get(LabelLayer::Columns);
                const int middle_column = kColumns / 2;
                view->centerOn(QPointF(50 + middle_column * (kPanelW + kGap), 100 + kTablePitch - 10));
                const QTransform now = view->viewportTransform();
                const QImage shot = view->viewport()->grab().toImage();
                int checked = 0;
                for (size_t i : with_rows) {
                    const QRectF box = columns.device_box(i, now);
                    if (!QRectF(shot.rect()).contains(box)) continue;
                    const QColor at(shot.pixel(int(box.left() + 1.5), int(box.center().y())));
                    EXPECT_LT(at.lightness(), 80) << c.name << ": " << at.name().toStdString();
                    ++checked;
                }
                EXPECT_GT(checked, 0) << c.name;
            }
        }
    }

    // Off again: the labels are part of the map once more.
    view->set_constant_size_labels(false);
    const MapLabelLayer& columns = *view->label_set().get(LabelLayer::Columns);
    EXPECT_FALSE(columns.constant_size());
    EXPECT_EQ(columns.device_box(0, view->viewportTransform()),
              view->viewportTransform().mapRect(columns.labels()[0].box));
}

TEST_F(MapLabelsOnScreen, TheChoiceHoldsForLaterLoadsAndLabelToggles) {
    view->set_constant_size_labels(true);
    load("{}", tight_farm());
    for (LabelLayer l : {LabelLayer::Columns, LabelLayer::Rows, LabelLayer::Tables}) {
        EXPECT_TRUE(view->label_set().get(l)->constant_size());
    }
    view->set_label_visibility(true, true, false);
    view->reload();
    EXPECT_EQ(view->label_set().get(LabelLayer::Columns), nullptr);
    EXPECT_TRUE(view->label_set().get(LabelLayer::Rows)->constant_size());
    // Zoomed far out, the items still cover every label drawn.
    show();
    view->scale(0.1, 0.1);
    const MapLabelLayer& tables = *view->label_set().get(LabelLayer::Tables);
    const QRectF bounds = view->viewportTransform().mapRect(tables.text_item->boundingRect());
    const std::vector<char>& shown = tables.shown_at(view->transform().m11());
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i]) { EXPECT_TRUE(bounds.contains(tables.device_box(i, view->viewportTransform()))) << i; }
    }
}

}  // namespace
}  // namespace heliodex::test
