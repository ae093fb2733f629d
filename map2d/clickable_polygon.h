// One clickable panel outline of the 2D map.
#pragma once

#include "json.h"

#include <QBrush>
#include <QCursor>
#include <QPen>
#include <QPolygonF>
#include <QRectF>
#include <QRgb>

namespace heliodex {

class MapOutlines;

// A farm has up to a few hundred thousand outlines. A graphics item for each
// costs over a kilobyte, and the scene walks every one of them on each
// pointer move, press and repaint. An outline is therefore a small record in
// the map's outline store (MapOutlines), which draws all of them through a
// few scene items and finds them through a grid. The record keeps the look of
// a polygon item: pen, fill, opacity, z value and visibility, read and set
// the same way; changes repaint the outline's place on the map.
class ClickablePolygon {
public:
    // The panel record itself (shared with the project document).
    JsonPtr panel;

    // The outline's points in scene units.
    QPolygonF polygon() const;
    // The outline plus half the pen width (the bevel joins of the pens used
    // here stay inside it or reach a hair beyond).
    QRectF boundingRect() const {
        const qreal half = pen_width_ / 2.0;
        if (half <= 0.0) return box_;
        return box_.adjusted(-half, -half, half, half);
    }
    QRectF sceneBoundingRect() const { return boundingRect(); }

    QPen pen() const;
    QBrush brush() const;
    qreal opacity() const { return opacity_; }
    qreal zValue() const { return z_; }
    bool isVisible() const { return visible_; }
    // A solid pen: its colour and width are kept.
    void setPen(const QPen& pen);
    // A solid fill: its colour is kept.
    void setBrush(const QBrush& brush);
    void setOpacity(qreal opacity);
    void setZValue(qreal z);
    void setVisible(bool visible);

    // Every outline takes the pointer: hover changes its opacity and it shows
    // the pointing hand.
    bool acceptHoverEvents() const { return true; }
    bool hasCursor() const { return true; }
    QCursor cursor() const { return QCursor(Qt::PointingHandCursor); }

    // True when `point` lies on the outline: inside it (odd-even rule) or
    // under its pen.
    bool contains(const QPointF& point) const;

    // The place of the outline in load order.
    quint32 index() const { return index_; }
    // Whether the panel is defective, as found when the outline was made
    // (records do not change while the map shows them).
    bool defect() const { return defect_; }
    // The panel's priority colour, found the same way.
    QRgb priority_rgb() const { return priority_rgb_; }
    // The place of the panel in the project's panels.
    quint32 panel_index() const { return panel_index_; }
    // Whether every entry of the panel's outline was read (only then does
    // the panel take part in the labels).
    bool whole() const { return whole_; }
    // The points' bounding box.
    QRectF points_box() const { return box_; }
    // Pen (solid, of this colour and width) and fill colour at once.
    void set_colours(QRgb pen, qreal pen_width, QRgb fill);

private:
    friend class MapOutlines;
    MapOutlines* owner_ = nullptr;
    quint32 index_ = 0;
    quint32 first_ = 0;  // first point in the store
    quint32 count_ = 0;
    quint32 panel_index_ = 0;
    QRgb pen_rgba_ = 0;
    QRgb brush_rgba_ = 0;
    QRgb priority_rgb_ = 0;
    bool visible_ = true;
    bool defect_ = false;
    bool whole_ = false;
    bool touched_ = false;  // see MapOutlines::touched
    qreal pen_width_ = 0;
    qreal opacity_ = 1.0;
    qreal z_ = 0;
    QRectF box_;  // the points' bounding box
};

}  // namespace heliodex
