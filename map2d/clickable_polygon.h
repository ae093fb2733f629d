// One clickable panel outline of the 2D map.
#pragma once

#include "json.h"

#include <QGraphicsPolygonItem>
#include <QPolygonF>

#include <functional>

namespace heliodex {

class ClickablePolygon : public QGraphicsPolygonItem {
public:
    using Callback = std::function<void(const JsonPtr&)>;

    ClickablePolygon(const QPolygonF& polygon, JsonPtr panel, Callback callback, QGraphicsItem* parent = nullptr);

    // The panel record itself (shared with the project document).
    JsonPtr panel;
    // Called with `panel` on every mouse press; may be empty.
    Callback callback;

    // The outline plus half the pen width. The toolkit's own version strokes
    // the whole outline every time the pen changes, which costs far too much
    // on farms with tens of thousands of panels; for the bevel joins of the
    // pens used here this rectangle is the same or a hair larger.
    QRectF boundingRect() const override;
    // Outlines only a few pixels across on screen are drawn as a plain block
    // of their pen colour, which is what the stroke makes of them anyway: a
    // whole farm fitted into the view paints tens of thousands of them.
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
};

}  // namespace heliodex
