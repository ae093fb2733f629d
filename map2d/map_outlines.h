// The panel outlines of one map load: compact records, a grid to find them
// under a point, and the scene items that draw them.
#pragma once

#include "clickable_polygon.h"
#include "paint_parts.h"

#include <QGraphicsItem>
#include <QHash>
#include <QRectF>

#include <map>
#include <memory>
#include <vector>

class QGraphicsScene;
class QPainter;

namespace heliodex {

class OutlineLayerItem;

class MapOutlines {
public:
    // The drawing items go into `scene`, which owns them; clear the scene
    // before the store goes (the items never call back into a store that is
    // gone: see ~MapOutlines).
    explicit MapOutlines(QGraphicsScene& scene);
    ~MapOutlines();
    MapOutlines(const MapOutlines&) = delete;
    MapOutlines& operator=(const MapOutlines&) = delete;

    // Room for this many outlines: records are never moved once added, so
    // pointers to them stay valid as long as no more than this are added.
    void reserve(size_t outlines, size_t points);
    // Adds an outline (at least 3 points) on top of those added before; its
    // first pen colour is the panel's priority colour.
    ClickablePolygon& add(const std::vector<QPointF>& points, JsonPtr panel, quint32 panel_index, bool whole,
                          bool defect, QRgb pen, qreal pen_width, QRgb brush, qreal opacity, qreal z);
    // Builds the grid and puts the drawing items into the scene. Run once,
    // after the last `add`.
    void finish();

    std::vector<ClickablePolygon>& all() { return outlines_; }
    const std::vector<ClickablePolygon>& all() const { return outlines_; }
    // The union of the outlines' bounding rectangles (pens included).
    QRectF bounds() const;

    // The visible outlines under `point`, topmost first (highest z value,
    // then the later one), as the scene would stack polygon items.
    std::vector<ClickablePolygon*> at(const QPointF& point);
    // The topmost of them, or nullptr.
    ClickablePolygon* top_at(const QPointF& point);

    // Changes inside a batch repaint nothing one by one: the end of the
    // outermost batch repaints the whole map once.
    class Batch {
    public:
        explicit Batch(MapOutlines& o) : o_(o) { ++o_.batch_depth_; }
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        MapOutlines& o_;
    };

    // The outlines changed one by one since the last forget_touched(), each
    // once, in the order of their first change. What a walk inside an
    // `Alike` scope does to every outline is not noted: a view that knows
    // what it gave all outlines can give it back to the few changed since
    // (a selection, the hover) instead of walking all of them again.
    const std::vector<quint32>& touched() const { return touched_; }
    void forget_touched();

    // Inside it, changes are made to every outline alike and not noted.
    class Alike {
    public:
        explicit Alike(MapOutlines& o) : o_(o) { ++o_.alike_depth_; }
        ~Alike() { --o_.alike_depth_; }
        Alike(const Alike&) = delete;
        Alike& operator=(const Alike&) = delete;

    private:
        MapOutlines& o_;
    };

    // Called by the records when they change.
    void touch(ClickablePolygon& outline) {
        if (alike_depth_ > 0 || outline.touched_) return;
        outline.touched_ = true;
        touched_.push_back(outline.index_);
    }
    void repaint(const ClickablePolygon& outline);
    void pen_width_changed(ClickablePolygon& outline, qreal old_width);
    void restack(ClickablePolygon& outline, qreal old_z);

    // Draws the outlines of `layer` that reach into `exposed` (scene units),
    // or into one of the parts of it the view paints.
    void paint_layer(const OutlineLayerItem& layer, QPainter* painter, const QRectF& exposed);

    // The region the view is painting (see paint_parts.h).
    PaintParts& paint_parts() { return paint_parts_; }

    QPolygonF points_of(const ClickablePolygon& outline) const;
    const QPointF* points_data(const ClickablePolygon& outline) const { return points_.data() + outline.first_; }

    // The drawing items, one per z value in use (for tests and benchmarks).
    std::vector<OutlineLayerItem*> layers() const;

private:
    OutlineLayerItem* layer_for(qreal z);
    // Indexes of the outlines whose boxes may reach into one of `rects`, each
    // once, in load order.
    void candidates(const QRectF* rects, size_t count, std::vector<quint32>& out);
    void candidates(const QRectF& rect, std::vector<quint32>& out) { candidates(&rect, 1, out); }
    // Builds the grid of places once the outlines are all in.
    void ensure_grid();
    void grid_cells(const QRectF& rect, int& c0, int& r0, int& c1, int& r1) const;

    QGraphicsScene& scene_;
    std::vector<ClickablePolygon> outlines_;
    std::vector<QPointF> points_;
    std::map<qreal, OutlineLayerItem*> layers_;
    bool finished_ = false;
    bool grid_made_ = false;
    int batch_depth_ = 0;
    int alike_depth_ = 0;
    std::vector<quint32> touched_;
    bool batch_changed_ = false;
    qreal max_half_pen_ = 0;
    QRectF extent_;  // the points' extent
    mutable QRectF bounds_;  // see bounds()
    mutable bool bounds_dirty_ = true;

    // A uniform grid over the extent: the outlines whose boxes touch each
    // cell, cell by cell. Outlines touching very many cells (malformed
    // giants) are kept apart and checked on every look-up.
    double cell_w_ = 1, cell_h_ = 1;
    int cols_ = 0, rows_ = 0;
    std::vector<quint32> cell_start_;
    std::vector<quint32> cell_items_;
    std::vector<quint32> giants_;
    std::vector<quint32> stamp_;
    quint32 stamp_now_ = 0;
    std::vector<quint32> scratch_;
    PaintParts paint_parts_;

    std::map<std::pair<QRgb, qreal>, QPen> pens_;
    QHash<QRgb, QBrush> brushes_;
};

// Draws the outlines of one z value: one scene item for all of them, so the
// scene stacks them against the map image and the labels as it would stack
// the outlines themselves. Takes no presses and no hover: the view finds the
// outlines under the pointer through the grid.
class OutlineLayerItem : public QGraphicsItem {
public:
    OutlineLayerItem(MapOutlines& store, qreal z);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The outlines drawn here, in load order.
    std::vector<quint32> members;
    // The members' bounding rectangles are to be united again.
    void bounds_changed();
    // A member's rectangle changed from `before` to `after` (a null
    // rectangle: the member came or went).
    void member_changed(const QRectF& before, const QRectF& after);

private:
    MapOutlines& store_;
    mutable QRectF bounds_;
    mutable bool bounds_dirty_ = true;
};

}  // namespace heliodex
