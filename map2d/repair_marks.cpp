/*
 * Draws round badges over the map, one for each mark given to the constructor. repair_mark_for
 * turns a panel's outline into a mark, the constructor joins the marks' boxes into the bounds Qt
 * asks for, and paint draws the marks that meet the exposed rectangle. The marks are fixed at
 * construction, so the bounds are computed once.
 */
#include "repair_marks.h"

#include <QPainter>
#include <QPolygonF>
#include <QStyleOptionGraphicsItem>

#include <algorithm>

namespace heliodex {

RepairMarksItem::RepairMarksItem(std::vector<RepairMark2D> marks) : marks_(std::move(marks)) {
    setZValue(Z);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    for (const RepairMark2D& m : marks_) {
        bounds_ |= QRectF(m.centre.x() - m.radius, m.centre.y() - m.radius, 2 * m.radius, 2 * m.radius)
                       .adjusted(-1, -1, 1, 1);
    }
}

QRectF RepairMarksItem::boundingRect() const { return bounds_; }

void RepairMarksItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    const QRectF exposed = option->exposedRect;
    painter->setRenderHint(QPainter::Antialiasing, true);
    for (const RepairMark2D& m : marks_) {
        const QRectF r(m.centre.x() - m.radius, m.centre.y() - m.radius, 2 * m.radius, 2 * m.radius);
        if (!exposed.intersects(r)) continue;
        // A dark ring keeps the badge readable on every layer colour.
        painter->setPen(QPen(QColor(0x0c, 0x15, 0x1d), std::max<qreal>(0.5, m.radius * 0.25)));
        painter->setBrush(m.colour);
        painter->drawEllipse(r);
    }
}

RepairMark2D repair_mark_for(const QPolygonF& outline, const QColor& colour) {
    const QRectF box = outline.boundingRect();
    // The lower limit of 1 keeps a badge on a tiny or empty outline; a box of 12 by 6 gives a
    // radius of 2.
    return {box.center(), std::max<qreal>(1.0, std::min(box.width(), box.height()) / 3.0), colour};
}

}  // namespace heliodex
