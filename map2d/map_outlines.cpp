#include "map_outlines.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

namespace heliodex {

namespace {
// Below this size on screen (in pixels, both ways) an outline is a plain
// block of its pen colour, which is what the stroke makes of it anyway.
constexpr qreal kTinyPixels = 3.0;
// An outline touching more grid cells than this is looked at on every query.
constexpr long kGiantCells = 64;
// Below this many members, or when the exposed area is a good part of the
// map, a layer walks its members instead of the grid.
constexpr size_t kFewMembers = 256;
}  // namespace

OutlineLayerItem::OutlineLayerItem(MapOutlines& store, qreal z) : store_(store) {
    setZValue(z);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    // The exposed rectangle tells which outlines a partial repaint needs.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, true);
}

QRectF OutlineLayerItem::boundingRect() const {
    if (bounds_dirty_) {
        QRectF r;
        for (quint32 i : members) r |= store_.all()[i].boundingRect();
        bounds_ = r;
        bounds_dirty_ = false;
    }
    return bounds_;
}

void OutlineLayerItem::bounds_changed() {
    prepareGeometryChange();
    bounds_dirty_ = true;
}

void OutlineLayerItem::member_changed(const QRectF& before, const QRectF& after) {
    if (!bounds_dirty_) {
        // A rectangle strictly inside the union touches none of its edges:
        // adding, removing or changing it leaves the union as it is (and
        // spares the scene a repaint of the whole layer).
        const QRectF& b = bounds_;
        auto inside = [&](const QRectF& r) {
            return r.isNull() || (r.left() > b.left() && r.top() > b.top() && r.right() < b.right() && r.bottom() < b.bottom());
        };
        if (inside(before) && inside(after)) return;
    }
    bounds_changed();
}

void OutlineLayerItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    store_.paint_layer(*this, painter, option->exposedRect);
}

MapOutlines::MapOutlines(QGraphicsScene& scene) : scene_(scene) {}

// The drawing items belong to the scene, which is cleared before a store is
// dropped (see Map2DView::load); nothing to do here.
MapOutlines::~MapOutlines() = default;

MapOutlines::Batch::~Batch() {
    if (--o_.batch_depth_ > 0 || !o_.batch_changed_) return;
    o_.batch_changed_ = false;
    // The whole view, not the layers' rectangles: widgets laid over the map
    // (its legend) add rectangles of their own to the region to repaint, and
    // a region of several rectangles clips every one of the many small fills
    // of a large farm span by span, which costs more than the background the
    // whole view adds.
    o_.scene_.update();
}

void MapOutlines::forget_touched() {
    for (quint32 i : touched_) outlines_[i].touched_ = false;
    touched_.clear();
}

void MapOutlines::reserve(size_t outlines, size_t points) {
    outlines_.reserve(outlines);
    points_.reserve(points);
}

ClickablePolygon& MapOutlines::add(const std::vector<QPointF>& points, JsonPtr panel, quint32 panel_index, bool whole,
                                   bool defect, QRgb pen, qreal pen_width, QRgb brush, qreal opacity, qreal z) {
    ClickablePolygon& o = outlines_.emplace_back();
    o.panel = std::move(panel);
    o.panel_index_ = panel_index;
    o.whole_ = whole;
    o.defect_ = defect;
    o.priority_rgb_ = pen;
    o.owner_ = this;
    o.index_ = quint32(outlines_.size() - 1);
    o.first_ = quint32(points_.size());
    o.count_ = quint32(points.size());
    points_.insert(points_.end(), points.begin(), points.end());
    double l = points[0].x(), t = points[0].y(), r = l, b = t;
    for (const QPointF& p : points) {
        l = std::min(l, p.x());
        r = std::max(r, p.x());
        t = std::min(t, p.y());
        b = std::max(b, p.y());
    }
    o.box_ = QRectF(QPointF(l, t), QPointF(r, b));
    o.pen_rgba_ = pen;
    o.pen_width_ = pen_width;
    o.brush_rgba_ = brush;
    o.opacity_ = opacity;
    o.z_ = z;
    bounds_dirty_ = true;
    max_half_pen_ = std::max(max_half_pen_, pen_width / 2.0);
    extent_ = outlines_.size() == 1 ? o.box_ : extent_.united(o.box_);
    // Degenerate boxes (a line of points) still count in the extent.
    if (outlines_.size() == 1 && extent_.isEmpty()) extent_ = QRectF(l, t, std::max(r - l, 1e-9), std::max(b - t, 1e-9));
    return o;
}

void MapOutlines::finish() {
    if (finished_) return;
    finished_ = true;
    for (const ClickablePolygon& o : outlines_) layer_for(o.z_)->members.push_back(o.index_);
    for (auto& [z, layer] : layers_) layer->bounds_changed();
}

void MapOutlines::ensure_grid() {
    // Made at the first look-up by place (a press, the pointer, a partial
    // repaint): a whole map is drawn without it, so the open does not wait.
    if (grid_made_) return;
    grid_made_ = true;
    stamp_.assign(outlines_.size(), 0);
    const size_t n = outlines_.size();
    if (n > 0) {
        // About one outline per cell, cells roughly as wide as an outline.
        const double w = std::max(extent_.width(), 1e-9), h = std::max(extent_.height(), 1e-9);
        const double cell = std::sqrt(w / double(n) * h);
        // Coordinates near the limits of the numbers (a damaged package) give
        // no usable grid: one cell then, found by a walk like any other.
        auto cells_along = [&](double length) {
            const double c = std::ceil(length / cell);
            return c >= 1 && c <= 4096 ? int(c) : (c > 4096 ? 4096 : 1);
        };
        cols_ = std::isfinite(cell) && cell > 0 ? cells_along(w) : 1;
        rows_ = std::isfinite(cell) && cell > 0 ? cells_along(h) : 1;
        cell_w_ = w / cols_;
        cell_h_ = h / rows_;
        std::vector<quint32> counts(size_t(cols_) * rows_ + 1, 0);
        auto each_cell = [&](const ClickablePolygon& o, auto&& fn) {
            int c0, r0, c1, r1;
            grid_cells(o.box_, c0, r0, c1, r1);
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c) fn(size_t(r) * cols_ + c);
        };
        auto is_giant = [&](const ClickablePolygon& o) {
            int c0, r0, c1, r1;
            grid_cells(o.box_, c0, r0, c1, r1);
            return long(c1 - c0 + 1) * long(r1 - r0 + 1) > kGiantCells;
        };
        for (const ClickablePolygon& o : outlines_) {
            if (is_giant(o)) giants_.push_back(o.index_);
            else each_cell(o, [&](size_t c) { ++counts[c + 1]; });
        }
        for (size_t c = 1; c < counts.size(); ++c) counts[c] += counts[c - 1];
        cell_start_ = counts;
        cell_items_.resize(counts.back());
        for (const ClickablePolygon& o : outlines_) {
            if (!is_giant(o)) each_cell(o, [&](size_t c) { cell_items_[counts[c]++] = o.index_; });
        }
    }
}

QRectF MapOutlines::bounds() const {
    // Kept until an outline comes or a pen changes its width: a label
    // tick box asks for it on every reload of a large farm.
    if (bounds_dirty_) {
        QRectF r;
        for (const ClickablePolygon& o : outlines_) r |= o.boundingRect();
        bounds_ = r;
        bounds_dirty_ = false;
    }
    return bounds_;
}

QPolygonF MapOutlines::points_of(const ClickablePolygon& outline) const {
    QPolygonF out;
    out.reserve(outline.count_);
    for (quint32 i = 0; i < outline.count_; ++i) out.append(points_[outline.first_ + i]);
    return out;
}

void MapOutlines::grid_cells(const QRectF& rect, int& c0, int& r0, int& c1, int& r1) const {
    // NaN (infinite extents) and values beyond an int land in the first or last cell.
    auto index = [](double v, int count) {
        v = std::floor(v);
        if (!(v >= 0)) return 0;
        return v >= count - 1 ? count - 1 : int(v);
    };
    auto col = [&](double x) { return index((x - extent_.left()) / cell_w_, cols_); };
    auto row = [&](double y) { return index((y - extent_.top()) / cell_h_, rows_); };
    c0 = col(rect.left());
    c1 = col(rect.right());
    r0 = row(rect.top());
    r1 = row(rect.bottom());
}

void MapOutlines::candidates(const QRectF* rects, size_t count, std::vector<quint32>& out) {
    out.clear();
    ensure_grid();
    if (outlines_.empty() || cols_ == 0) return;
    if (++stamp_now_ == 0) {  // wrapped: start the marks afresh
        std::fill(stamp_.begin(), stamp_.end(), 0);
        stamp_now_ = 1;
    }
    for (size_t n = 0; n < count; ++n) {
        const QRectF r = rects[n].adjusted(-max_half_pen_, -max_half_pen_, max_half_pen_, max_half_pen_);
        if (!(r.right() >= extent_.left() && r.left() <= extent_.right() && r.bottom() >= extent_.top() &&
              r.top() <= extent_.bottom()))
            continue;
        int c0, r0, c1, r1;
        grid_cells(r, c0, r0, c1, r1);
        for (int row = r0; row <= r1; ++row) {
            for (int c = c0; c <= c1; ++c) {
                const size_t cell = size_t(row) * cols_ + c;
                for (quint32 k = cell_start_[cell]; k < cell_start_[cell + 1]; ++k) {
                    const quint32 i = cell_items_[k];
                    if (stamp_[i] != stamp_now_) {
                        stamp_[i] = stamp_now_;
                        out.push_back(i);
                    }
                }
            }
        }
    }
    out.insert(out.end(), giants_.begin(), giants_.end());
    std::sort(out.begin(), out.end());
}

std::vector<ClickablePolygon*> MapOutlines::at(const QPointF& point) {
    std::vector<ClickablePolygon*> out;
    candidates(QRectF(point, point), scratch_);
    for (quint32 i : scratch_) {
        ClickablePolygon& o = outlines_[i];
        if (o.visible_ && o.contains(point)) out.push_back(&o);
    }
    // Topmost first: higher z values, then the later outline.
    std::stable_sort(out.begin(), out.end(), [](const ClickablePolygon* a, const ClickablePolygon* b) {
        if (a->z_ != b->z_) return a->z_ > b->z_;
        return a->index_ > b->index_;
    });
    return out;
}

ClickablePolygon* MapOutlines::top_at(const QPointF& point) {
    ClickablePolygon* best = nullptr;
    candidates(QRectF(point, point), scratch_);
    for (quint32 i : scratch_) {
        ClickablePolygon& o = outlines_[i];
        if (!o.visible_ || (best && o.z_ < best->z_)) continue;
        if (o.contains(point)) best = &o;  // later ones of the same z lie on top
    }
    return best;
}

OutlineLayerItem* MapOutlines::layer_for(qreal z) {
    auto it = layers_.find(z);
    if (it != layers_.end()) return it->second;
    auto* item = new OutlineLayerItem(*this, z);
    scene_.addItem(item);
    layers_.emplace(z, item);
    return item;
}

std::vector<OutlineLayerItem*> MapOutlines::layers() const {
    std::vector<OutlineLayerItem*> out;
    for (const auto& [z, layer] : layers_) out.push_back(layer);
    return out;
}

void MapOutlines::repaint(const ClickablePolygon& outline) {
    if (!finished_) return;
    if (batch_depth_ > 0) {
        batch_changed_ = true;
        return;
    }
    // The scene keeps each rectangle apart in the view's region, where an
    // item would join all of its own into one rectangle spanning them.
    if (layers_.find(outline.z_) != layers_.end()) scene_.update(outline.boundingRect());
}

void MapOutlines::pen_width_changed(ClickablePolygon& outline, qreal old_width) {
    bounds_dirty_ = true;
    max_half_pen_ = std::max(max_half_pen_, outline.pen_width_ / 2.0);
    if (!finished_) return;
    auto it = layers_.find(outline.z_);
    if (it == layers_.end()) return;
    const qreal h = old_width / 2.0;
    it->second->member_changed(outline.box_.adjusted(-h, -h, h, h), outline.boundingRect());
}

void MapOutlines::restack(ClickablePolygon& outline, qreal old_z) {
    if (!finished_) return;
    const QRectF box = outline.boundingRect();
    if (batch_depth_ > 0) batch_changed_ = true;
    if (auto it = layers_.find(old_z); it != layers_.end()) {
        OutlineLayerItem* from = it->second;
        auto pos = std::lower_bound(from->members.begin(), from->members.end(), outline.index_);
        if (pos != from->members.end() && *pos == outline.index_) from->members.erase(pos);
        if (batch_depth_ == 0) from->update(box);
        if (from->members.empty()) {
            // A z value no outline has any more needs no item.
            layers_.erase(it);
            scene_.removeItem(from);
            delete from;
        } else {
            from->member_changed(box, QRectF());
        }
    }
    const bool fresh = layers_.find(outline.z_) == layers_.end();
    OutlineLayerItem* to = layer_for(outline.z_);
    to->members.insert(std::lower_bound(to->members.begin(), to->members.end(), outline.index_), outline.index_);
    if (fresh) to->bounds_changed();
    else to->member_changed(QRectF(), box);
    if (batch_depth_ == 0) to->update(box);
}

void MapOutlines::paint_layer(const OutlineLayerItem& layer, QPainter* painter, const QRectF& exposed) {
    const qreal lod = QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform());
    // An outline is drawn when it reaches into a part of the exposed area.
    const std::vector<QRectF>& parts = paint_parts_.of(exposed);
    const std::vector<quint32>* order = &layer.members;
    const double area = extent_.width() * extent_.height();
    if (layer.members.size() > kFewMembers && area > 0 && area_within(parts, extent_) < area / 4) {
        candidates(parts.data(), parts.size(), scratch_);
        order = &scratch_;
    }
    // A view fitted round the map paints one part holding every outline of
    // the layer: none needs testing against it.
    const bool all_in = parts.size() == 1 && parts[0].contains(layer.boundingRect());
    const qreal z = layer.zValue();
    const bool aa = painter->testRenderHint(QPainter::Antialiasing);
    const qreal base_opacity = painter->opacity();
    bool aa_now = aa;
    qreal opacity_now = base_opacity;
    QRgb pen_now = 0;
    qreal width_now = -1;
    QRgb brush_now = 0;
    bool brush_set = false;
    // The colour of the last block, made once for the run of outlines sharing it.
    QRgb block_rgba = 0;
    QColor block_colour = QColor::fromRgba(block_rgba);
    for (quint32 i : *order) {
        const ClickablePolygon& o = outlines_[i];
        if (!o.visible_ || o.z_ != z) continue;
        const QRectF box = o.boundingRect();
        if (!all_in && !reaches_into(parts, box)) continue;
        const qreal opacity = base_opacity * o.opacity_;
        if (opacity != opacity_now) painter->setOpacity(opacity_now = opacity);
        if (box.width() * lod < kTinyPixels && box.height() * lod < kTinyPixels) {
            if (aa_now) painter->setRenderHint(QPainter::Antialiasing, aa_now = false);
            if (o.pen_rgba_ != block_rgba) block_colour = QColor::fromRgba(block_rgba = o.pen_rgba_);
            painter->fillRect(box, block_colour);
            continue;
        }
        if (aa_now != aa) painter->setRenderHint(QPainter::Antialiasing, aa_now = aa);
        if (o.pen_rgba_ != pen_now || o.pen_width_ != width_now) {
            pen_now = o.pen_rgba_;
            width_now = o.pen_width_;
            auto it = pens_.find({pen_now, width_now});
            if (it == pens_.end()) {
                it = pens_.emplace(std::pair{pen_now, width_now}, QPen(QColor::fromRgba(pen_now), width_now)).first;
            }
            painter->setPen(it->second);
        }
        if (!brush_set || o.brush_rgba_ != brush_now) {
            brush_now = o.brush_rgba_;
            brush_set = true;
            auto it = brushes_.find(brush_now);
            if (it == brushes_.end()) it = brushes_.insert(brush_now, QBrush(QColor::fromRgba(brush_now)));
            painter->setBrush(*it);
        }
        painter->drawPolygon(points_.data() + o.first_, int(o.count_), Qt::OddEvenFill);
    }
    if (aa_now != aa) painter->setRenderHint(QPainter::Antialiasing, aa);
    if (opacity_now != base_opacity) painter->setOpacity(base_opacity);
}

}  // namespace heliodex
