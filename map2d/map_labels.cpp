#include "map_labels.h"

#include "map_geometry.h"

#include <QBrush>
#include <QFont>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QPen>

#include <algorithm>
#include <map>

namespace heliodex {

namespace {

// Display text of a row or column value, or nothing when the value does not
// take part (absent, null or the empty text; 0 does take part).
std::optional<std::string> part_text(const JsonValue* v) {
    if (!v || v->IsNull()) return std::nullopt;
    if (v->IsString() && v->GetStringLength() == 0) return std::nullopt;
    return display_text(v);
}

// The bounding box of the whole outline, or nothing when a point cannot be read.
std::optional<LabelBox> outline_box(const JsonValue* coords) {
    if (!coords || coords->Size() < 3) return std::nullopt;
    LabelBox box;
    bool first = true;
    for (const auto& entry : coords->GetArray()) {
        const auto p = read_map_point(entry);
        if (!p) return std::nullopt;
        if (first) {
            box = {p->x(), p->y(), p->x(), p->y()};
            first = false;
        } else {
            box.left = std::min(box.left, p->x());
            box.top = std::min(box.top, p->y());
            box.right = std::max(box.right, p->x());
            box.bottom = std::max(box.bottom, p->y());
        }
    }
    return box;
}

void grow(LabelBox& box, const LabelBox& other) {
    box.left = std::min(box.left, other.left);
    box.top = std::min(box.top, other.top);
    box.right = std::max(box.right, other.right);
    box.bottom = std::max(box.bottom, other.bottom);
}

template <class Key, class Value>
Value* find_or_add(std::map<Key, size_t>& index, std::vector<std::pair<Key, Value>>& ordered, const Key& key,
                   bool& added) {
    auto [it, inserted] = index.emplace(key, ordered.size());
    added = inserted;
    if (inserted) ordered.emplace_back(key, Value{});
    return &ordered[it->second].second;
}

// Below this height on screen (pixels) label text cannot be read; it is not
// drawn then, which keeps painting a whole farm fitted into the view fast.
constexpr qreal kUnreadableTextPixels = 4.0;
// Below this size on screen (pixels, both ways) a label box is a plain block.
constexpr qreal kTinyBoxPixels = 3.0;

class LabelTextItem : public QGraphicsSimpleTextItem {
public:
    using QGraphicsSimpleTextItem::QGraphicsSimpleTextItem;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override {
        const qreal lod = QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform());
        if (boundingRect().height() * lod < kUnreadableTextPixels) return;
        QGraphicsSimpleTextItem::paint(painter, option, widget);
    }
};

class LabelBoxItem : public QGraphicsRectItem {
public:
    using QGraphicsRectItem::QGraphicsRectItem;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override {
        const qreal lod = QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform());
        const QRectF r = rect();
        if (r.width() * lod >= kTinyBoxPixels || r.height() * lod >= kTinyBoxPixels) {
            QGraphicsRectItem::paint(painter, option, widget);
            return;
        }
        const bool aa = painter->testRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->fillRect(r, brush());
        painter->setRenderHint(QPainter::Antialiasing, aa);
    }
};

struct LayerStyle {
    qreal point_size;
    QColor pen_colour;
    qreal pen_width;
    QColor fill;
    qreal z_rect;
    qreal z_text;
};

const LayerStyle kColumnStyle{8.5, QColor(0x09, 0x13, 0x1D), 0.4, QColor(4, 12, 25, 220), 54, 55};
const LayerStyle kRowStyle{9.0, QColor(0x8C, 0x65, 0x00), 0.5, QColor(120, 85, 0, 225), 56, 57};
const LayerStyle kTableStyle{10.5, QColor(0x14, 0x55, 0x8C), 0.6, QColor(0, 70, 130, 220), 59, 60};

// The pieces of one layer that every label shares.
struct Layer {
    explicit Layer(const LayerStyle& s) : style(s), pen(s.pen_colour, s.pen_width), brush(s.fill) {
        font.setBold(true);
        font.setPointSizeF(s.point_size);
    }
    const LayerStyle& style;
    QFont font;
    QPen pen;
    QBrush brush;
};

// Labels are decoration: no presses, no hover, so a press goes to the outline below.
void make_inert(QGraphicsItem* item) {
    item->setAcceptedMouseButtons(Qt::NoButton);
    item->setAcceptHoverEvents(false);
}

QGraphicsSimpleTextItem* make_text(const Layer& layer, const QString& text) {
    // A simple text item always shows its text as plain text.
    auto* item = new LabelTextItem(text);
    item->setFont(layer.font);
    item->setBrush(QColor(Qt::white));
    item->setZValue(layer.style.z_text);
    make_inert(item);
    return item;
}

// Adds the rectangle first, then the text above it.
QRectF add_label(QGraphicsScene& scene, const Layer& layer, QGraphicsSimpleTextItem* text, const QPointF& text_pos,
                 const QRectF& rect) {
    auto* bg = new LabelBoxItem(rect);
    bg->setPen(layer.pen);
    bg->setBrush(layer.brush);
    bg->setZValue(layer.style.z_rect);
    make_inert(bg);
    text->setPos(text_pos);
    scene.addItem(bg);
    scene.addItem(text);
    return bg->sceneBoundingRect() | text->sceneBoundingRect();
}

}  // namespace

LabelGroups group_map_labels(const std::vector<JsonPtr>& panels, bool with_columns) {
    LabelGroups out;
    std::map<std::string, size_t> table_index;
    std::map<std::pair<std::string, std::string>, size_t> row_index;
    std::map<std::pair<std::string, std::string>, size_t> column_index;

    for (const JsonPtr& panel : panels) {
        const JsonValue* coords = polygon_entries(*panel);
        const auto box = outline_box(coords);
        if (!box) continue;
        const std::string table = text_or(member(*panel, "table_id"), "");
        if (table.empty()) continue;
        bool added = false;
        LabelBox* tbox = find_or_add(table_index, out.grouped, table, added);
        if (added) *tbox = *box;
        else grow(*tbox, *box);
        if (auto row = part_text(member(*panel, "row"))) {
            LabelBox* rbox = find_or_add(row_index, out.row_groups, {table, *row}, added);
            if (added) *rbox = *box;
            else grow(*rbox, *box);
        }
    }

    if (with_columns) {
        for (const JsonPtr& panel : panels) {
            const std::string table = text_or(member(*panel, "table_id"), "");
            if (table.empty()) continue;
            const auto col = part_text(member(*panel, "col"));
            if (!col) continue;
            const auto box = outline_box(polygon_entries(*panel));
            if (!box) continue;
            const ColumnAnchor anchor{(box->left + box->right) / 2.0, box->top};
            bool added = false;
            ColumnAnchor* stored = find_or_add(column_index, out.table_columns, {table, *col}, added);
            // Strictly higher only: on a tie the first panel keeps the label.
            if (added || anchor.top < stored->top) *stored = anchor;
        }
    }
    return out;
}

QString row_label_text(const std::string& row_text) {
    const QString text = QString::fromStdString(row_text);
    if (text.startsWith(QLatin1Char('R')) || text.startsWith(QLatin1Char('r'))) return text;
    return QLatin1Char('R') + text;
}

QRectF add_map_labels(QGraphicsScene& scene, const LabelGroups& groups, bool tables, bool rows, bool columns) {
    QRectF bounds;
    if (columns) {
        const Layer layer(kColumnStyle);
        for (const auto& [key, anchor] : groups.table_columns) {
            QGraphicsSimpleTextItem* text = make_text(layer, QString::fromStdString(key.second));
            const QRectF r = text->boundingRect();
            const QPointF pos(anchor.cx - r.width() / 2.0, anchor.top - r.height() - 3.0);
            bounds |= add_label(scene, layer, text, pos,
                                QRectF(pos.x() - 3.0, pos.y() - 1.0, r.width() + 6.0, r.height() + 2.0));
        }
    }
    if (rows) {
        const Layer layer(kRowStyle);
        for (const auto& [key, box] : groups.row_groups) {
            QGraphicsSimpleTextItem* text = make_text(layer, row_label_text(key.second));
            const QRectF r = text->boundingRect();
            const QPointF pos(box.left - r.width() - 8.0, (box.top + box.bottom) / 2.0 - r.height() / 2.0);
            bounds |= add_label(scene, layer, text, pos,
                                QRectF(pos.x() - 4.0, pos.y() - 2.0, r.width() + 8.0, r.height() + 4.0));
        }
    }
    if (tables) {
        const Layer layer(kTableStyle);
        for (const auto& [table, box] : groups.grouped) {
            QGraphicsSimpleTextItem* text = make_text(layer, QString::fromStdString(table));
            const QRectF r = text->boundingRect();
            const QPointF pos(box.left + 6.0, box.top - r.height() - 27.0);
            bounds |= add_label(scene, layer, text, pos,
                                QRectF(box.left, box.top - r.height() - 30.0, r.width() + 12.0, r.height() + 6.0));
        }
    }
    return bounds;
}

}  // namespace heliodex
