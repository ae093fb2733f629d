/*
 * Changes the look of one map outline and tests whether a point hits it. The record holds its own
 * look and box, while its points lie in the store behind owner_. A setter returns early when
 * nothing changes; otherwise it stores the value, has the store note the outline and asks for a
 * repaint. Without an owner the setters only store, polygon() is empty and contains() is false.
 */
#include "clickable_polygon.h"

#include "map_outlines.h"

#include <algorithm>
#include <cmath>

namespace heliodex {

namespace {
// Notes the change in the store and repaints the outline's place.
void changed(ClickablePolygon& outline, MapOutlines* owner) {
    if (!owner) return;
    owner->touch(outline);
    owner->repaint(outline);
}
}  // namespace

QPolygonF ClickablePolygon::polygon() const {
    if (!owner_) return {};
    return owner_->points_of(*this);
}

QPen ClickablePolygon::pen() const { return QPen(QColor::fromRgba(pen_rgba_), pen_width_, Qt::SolidLine); }

QBrush ClickablePolygon::brush() const { return QBrush(QColor::fromRgba(brush_rgba_)); }

void ClickablePolygon::setPen(const QPen& pen) {
    const QRgb rgba = pen.color().rgba();
    const qreal width = pen.widthF();
    if (rgba == pen_rgba_ && width == pen_width_) return;
    const qreal old_width = pen_width_;
    // Must come before pen_width_ is overwritten, because boundingRect() depends on it: going from
    // 4.8 to 0.8 shrinks the margin from 2.4 to 0.4.
    if (owner_ && width < old_width) owner_->repaint(*this);  // the wider old stroke goes too
    pen_rgba_ = rgba;
    pen_width_ = width;
    if (!owner_) return;
    owner_->touch(*this);
    if (width != old_width) owner_->pen_width_changed(*this, old_width);
    owner_->repaint(*this);
}

void ClickablePolygon::set_colours(QRgb pen, qreal pen_width, QRgb fill) {
    if (pen_width != pen_width_) {
        // A new width needs the extra steps of setPen; a colour alone does not.
        setPen(QPen(QColor::fromRgba(pen), pen_width));
    } else if (pen != pen_rgba_) {
        pen_rgba_ = pen;
        changed(*this, owner_);
    }
    if (fill != brush_rgba_) {
        brush_rgba_ = fill;
        changed(*this, owner_);
    }
}

void ClickablePolygon::setBrush(const QBrush& brush) {
    const QRgb rgba = brush.color().rgba();
    if (rgba == brush_rgba_) return;
    brush_rgba_ = rgba;
    changed(*this, owner_);
}

void ClickablePolygon::setOpacity(qreal opacity) {
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == opacity_) return;
    opacity_ = opacity;
    changed(*this, owner_);
}

void ClickablePolygon::setZValue(qreal z) {
    // NaN differs even from itself, so it would pass as a change every time and has no place in a
    // stacking order.
    if (z == z_ || std::isnan(z)) return;
    const qreal old = z_;
    z_ = z;
    if (!owner_) return;
    owner_->touch(*this);
    owner_->restack(*this, old);
}

void ClickablePolygon::setVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    changed(*this, owner_);
}

bool ClickablePolygon::contains(const QPointF& point) const {
    const qreal half = pen_width_ / 2.0;
    if (!boundingRect().contains(point) || !owner_) return false;
    const QPointF* p = owner_->points_data(*this);
    const quint32 n = count_;
    const double x = point.x(), y = point.y();
    bool inside = false;
    const double reach2 = half * half;
    for (quint32 i = 0, j = n - 1; i < n; j = i++) {
        const QPointF& a = p[i];
        const QPointF& b = p[j];
        // Counts edges crossed by a ray to the right. The uneven comparison counts a shared corner
        // once and rules out level edges, so the division is never by zero. For a (0,0), b (10,10)
        // and point (2,5), cross is 5 and the state flips.
        if ((a.y() > y) != (b.y() > y)) {
            const double cross = (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()) + a.x();
            if (x < cross) inside = !inside;
        }
        if (half > 0.0) {
            // Under the pen: within half its width of the edge.
            const double dx = b.x() - a.x(), dy = b.y() - a.y();
            const double len2 = dx * dx + dy * dy;
            // Position of the nearest point along the edge, clamped to its ends; an edge of no
            // length is measured from its single point.
            double t = len2 > 0.0 ? ((x - a.x()) * dx + (y - a.y()) * dy) / len2 : 0.0;
            t = std::clamp(t, 0.0, 1.0);
            const double ex = a.x() + t * dx - x, ey = a.y() + t * dy - y;
            if (ex * ex + ey * ey <= reach2) return true;
        }
    }
    return inside;
}

}  // namespace heliodex
