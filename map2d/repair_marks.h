// Marks on the map for the crew's repair log: a small round badge in the
// middle of each logged panel's outline, in the colour of its logged state,
// drawn over the layer's own colours (which stay as the package says).
#pragma once

#include <QColor>
#include <QGraphicsObject>
#include <QPointF>

#include <vector>

namespace heliodex {

class Map2DView;

struct RepairMark2D {
    QPointF centre;  // scene units
    qreal radius = 0;
    QColor colour;
};

class RepairMarksItem : public QGraphicsObject {
    Q_OBJECT
public:
    // Above the outlines and their highlight, below nothing a click needs:
    // the item takes no mouse buttons.
    static constexpr qreal Z = 95;

    explicit RepairMarksItem(std::vector<RepairMark2D> marks);
    const std::vector<RepairMark2D>& marks() const { return marks_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    std::vector<RepairMark2D> marks_;
    QRectF bounds_;
};

// The badge of a panel whose outline has these points: in its middle, a
// third of its shorter side across.
RepairMark2D repair_mark_for(const QPolygonF& outline, const QColor& colour);

}  // namespace heliodex
