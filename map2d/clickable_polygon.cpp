#include "clickable_polygon.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPen>
#include <QStyleOptionGraphicsItem>

namespace heliodex {

namespace {
// Below this size on screen (in pixels, both ways) an outline is a block.
constexpr qreal kTinyPixels = 3.0;
}  // namespace

ClickablePolygon::ClickablePolygon(const QPolygonF& polygon, JsonPtr panel_record, Callback cb, QGraphicsItem* parent)
    : QGraphicsPolygonItem(polygon, parent), panel(std::move(panel_record)), callback(std::move(cb)) {
    // Both are set before the item joins a scene: setting a cursor on an item
    // that is already in a scene makes the views look up the items under the
    // pointer again.
    setAcceptHoverEvents(true);
    setCursor(Qt::PointingHandCursor);
}

QRectF ClickablePolygon::boundingRect() const {
    const QRectF outline = polygon().boundingRect();
    const QPen p = pen();
    const qreal half = p.style() == Qt::NoPen ? 0.0 : p.widthF() / 2.0;
    if (half <= 0.0) return outline;
    return outline.adjusted(-half, -half, half, half);
}

void ClickablePolygon::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
    const QRectF box = boundingRect();
    const qreal lod = QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform());
    if (box.width() * lod >= kTinyPixels || box.height() * lod >= kTinyPixels) {
        QGraphicsPolygonItem::paint(painter, option, widget);
        return;
    }
    const QPen p = pen();
    const QColor colour = p.style() == Qt::NoPen ? brush().color() : p.color();
    const bool aa = painter->testRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(box, colour);
    painter->setRenderHint(QPainter::Antialiasing, aa);
}

void ClickablePolygon::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    // A copy: whatever the callback does, the record stays alive for the call.
    const JsonPtr record = panel;
    if (callback) callback(record);
    // The default handling ignores the press (the item is neither movable nor
    // selectable): the scene then offers it to the item below, and a left
    // press ends up starting the view's hand drag.
    QGraphicsPolygonItem::mousePressEvent(event);
}

void ClickablePolygon::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
    setOpacity(1.0);
    QGraphicsPolygonItem::hoverEnterEvent(event);
}

void ClickablePolygon::hoverLeaveEvent(QGraphicsSceneHoverEvent* event) {
    setOpacity(0.72);
    QGraphicsPolygonItem::hoverLeaveEvent(event);
}

}  // namespace heliodex
