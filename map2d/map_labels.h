// Table, row and column labels drawn over the panel outlines of the 2D map.
#pragma once

#include "json.h"
#include "paint_parts.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class QGraphicsItem;
class QGraphicsScene;
class QPainter;
class QTextLayout;

namespace heliodex {

// A box in scene units: smallest x, smallest y, largest x, largest y.
struct LabelBox {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// Where a column label goes: the centre x and the top of the column's topmost panel.
struct ColumnAnchor {
    double cx = 0, top = 0;
};

// The groups of one load, each in the order its keys first appeared while
// walking the panels.
struct LabelGroups {
    std::vector<std::pair<std::string, LabelBox>> grouped;  // table id -> box
    std::vector<std::pair<std::pair<std::string, std::string>, LabelBox>> row_groups;  // (table, row) -> box
    std::vector<std::pair<std::pair<std::string, std::string>, ColumnAnchor>> table_columns;  // (table, col)
};

// Groups the panels by table and row, and, when `with_columns` is set, finds
// the anchor of every column. Panels whose outline has a point that cannot be
// read take no part.
LabelGroups group_map_labels(const std::vector<JsonPtr>& panels, bool with_columns);
// The same with each panel's bounding box given (nothing for a panel whose
// outline has a point that cannot be read), as `label_box_of` finds it.
LabelGroups group_map_labels(const std::vector<JsonPtr>& panels, const std::vector<std::optional<LabelBox>>& boxes,
                             bool with_columns);
// The same, panel by panel: `add` takes the panels in their order, each with
// its bounding box (panels without one are left out), and `finish` gives the
// groups. A panel's texts are viewed in its document, which must outlive the
// grouper.
class LabelGrouper {
public:
    explicit LabelGrouper(bool with_columns);
    ~LabelGrouper();
    LabelGrouper(const LabelGrouper&) = delete;
    LabelGrouper& operator=(const LabelGrouper&) = delete;
    void add(const JsonValue& panel, const LabelBox& box);
    // The same with the panel's `table_id`, `row` and `col` values already
    // found (nullptr: none).
    void add(const JsonValue* table_id, const JsonValue* row, const JsonValue* col, const LabelBox& box);
    // The groups so far; the grouper starts afresh.
    LabelGroups finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};
// The bounding box of a panel's outline for the labels: nothing when the
// outline has fewer than 3 entries, too many, or any entry that cannot be read.
std::optional<LabelBox> label_box_of(const JsonValue& panel);

// The text of a row label: "R" in front unless the row text starts with R or r.
QString row_label_text(const std::string& row_text);
// The text of a table label: the table id text as it stands.
QString table_label_text(const std::string& table_id);

// Where a label goes: the top-left corner of its text and the rectangle
// behind it.
struct LabelPlace {
    QPointF text_pos;
    QRectF box;
};
// A table label whose text is `text_size` large, over the table `table`:
// its rectangle starts at the table's left edge and ends 24 units above its
// top, with 6 units of room beside the text and 3 above and below it. The
// map draws it in scene units; anything else drawing the table labels (the
// work order's map) gives the table and the text size in its own units.
LabelPlace table_label_place(const LabelBox& table, const QSizeF& text_size);

enum class LabelLayer { Columns = 0, Rows = 1, Tables = 2 };

// The look of one label layer: white bold text of `point_size` in the default
// font over a rectangle of `fill` outlined by a pen of `pen_colour`.
struct LabelStyle {
    qreal point_size;
    QColor pen_colour;
    qreal pen_width;
    QColor fill;
    qreal z_box;
    qreal z_text;
};
const LabelStyle& label_style(LabelLayer layer);

// One label: its text, the top-left corner of the text, the text's width and
// height, and the rectangle behind it, in scene units.
struct MapLabel {
    QString text;
    QPointF text_pos;
    QSizeF text_size;
    QRectF box;
};

// The labels of one layer, drawn by two scene items: the rectangles at the
// layer's lower z value and the texts at its higher one. A hundred thousand
// panels carry tens of thousands of labels; records this small and one text
// shaping per distinct text keep the map light and its painting quick.
//
// Level of detail: at each zoom a label is drawn only when its rectangle,
// with a small gap on screen around it, overlaps no label of the same layer
// drawn before it (in drawing order), the way chart axes leave out tick
// labels that would run together.
//
// By default the labels are part of the map: their text, size and place are
// in scene units, so they grow with the zoom exactly as fast as the room
// between them, and labels that overlap on the map stay left out at every
// zoom (only those that merely came closer than the gap return).
//
// Of a constant size (set_constant_size): each label keeps the size it has at
// one pixel per scene unit (its point sizes) whatever the zoom, and its
// place against its anchor (the point of its table, row or column it
// belongs to) in pixels, so zooming in spreads the anchors while the labels
// keep their size: those left out at one zoom return as there is room. They
// also give way to the labels of the layers drawn above them (a column
// number to a row or table label), which would otherwise cover them on a
// farm seen whole.
class MapLabelLayer {
public:
    // The gap kept between labels of one layer, in pixels on screen.
    static constexpr qreal GAP_PIXELS = 3.0;

    MapLabelLayer(LabelLayer layer, const LabelStyle& style);
    ~MapLabelLayer();

    // Adds a label of the point `anchor` whose text is placed by `place`
    // from the text's size: place(w, h) gives the text position and the
    // rectangle. The text is make_text(), the same for every label of the
    // same `key`.
    template <class MakeText, class Place>
    void add(std::string_view key, const QPointF& anchor, MakeText&& make_text, Place&& place) {
        auto it = ids_.find(key);
        const quint32 id = it != ids_.end() ? it->second : text_id(key, make_text());
        const auto [pos, box] = place(sizes_[id].width(), sizes_[id].height());
        entries_.push_back({box, pos, id});
        anchors_.push_back(anchor);
    }
    // Ends the adding; returns the rectangle the labels cover at one pixel
    // per scene unit (the same in both kinds of drawing).
    QRectF finish();

    size_t size() const { return entries_.size(); }
    std::vector<MapLabel> labels() const;
    // Which labels are drawn at `lod` (pixels per scene unit), in label order.
    const std::vector<char>& shown_at(qreal lod) const;

    // Draws the labels at a constant size on screen (true) or as part of the
    // map (false, the default).
    void set_constant_size(bool on);
    // The layers whose labels this one gives way to at a constant size; they
    // live as long as this one (the layers of one load).
    void set_layers_above(std::vector<const MapLabelLayer*> above) {
        if (above == above_) return;
        above_ = std::move(above);
        if (constant_size_) shown_lod_ = -1;  // the labels to leave out are chosen anew
    }
    // What finish() returned.
    QRectF covered() const { return extent_; }
    bool constant_size() const { return constant_size_; }
    // The rectangle of label `i` on a device the scene is drawn onto through
    // `to_device` (the rectangle as drawn, pen not included).
    QRectF device_box(size_t i, const QTransform& to_device) const;
    // The rectangle the layer's items may draw into, in scene units.
    QRectF item_bounds() const;

    const LabelLayer layer;
    const LabelStyle& style;
    QFont font;
    QPen pen;        // of the rectangles
    QBrush brush;    // of the rectangles
    QColor text_colour{Qt::white};
    QGraphicsItem* box_item = nullptr;
    QGraphicsItem* text_item = nullptr;

    void paint_boxes(QPainter* painter, const QRectF& exposed);
    void paint_texts(QPainter* painter, const QRectF& exposed);
    // The region the view is painting (see paint_parts.h).
    PaintParts paint_parts;

private:
    struct Entry {
        QRectF box;
        QPointF text_pos;
        quint32 text;
    };
    quint32 text_id(std::string_view key, const QString& text);
    QTextLayout& layout(quint32 id);
    // The labels that may reach into one of `parts`, in label order; all of
    // them when the parts cover a good part of the layer.
    const std::vector<quint32>& near(const std::vector<QRectF>& parts);

    // The constant-size drawing (map_labels_screen.cpp).
    void thin_on_screen(qreal lod) const;
    // The rectangle of label `i` at `lod` in pixels, without the scroll,
    // grown by half the gap.
    QRectF thinning_box(size_t i, qreal lod) const;
    const std::vector<quint32>& near_on_screen(const QRectF& exposed, qreal lod);
    void paint_boxes_on_screen(QPainter* painter, const QRectF& exposed);
    void paint_texts_on_screen(QPainter* painter, const QRectF& exposed);
    // Where the anchor of label `i` lands on the device, on whole pixels so
    // that rectangles and texts are drawn sharp.
    static QPointF device_anchor(const QPointF& anchor, const QTransform& to_device);
    // The screen bounds of the items and the look-up by anchor, made at the
    // first constant-size use.
    void prepare_screen();

    std::vector<Entry> entries_;
    std::vector<QPointF> anchors_;  // one for each entry
    std::vector<QString> texts_;
    std::vector<QSizeF> sizes_;
    std::vector<std::unique_ptr<QTextLayout>> layouts_;
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, quint32, KeyHash, std::equal_to<>> ids_;
    // The labels drawn at the zoom of the last paint (kept for the next one).
    mutable qreal shown_lod_ = -1;
    mutable std::vector<char> shown_;
    // Label indexes by the top of their rectangles, for partial repaints.
    std::vector<quint32> by_top_;
    qreal tallest_ = 0;
    qreal tallest_text_ = 0;  // the height of the tallest text
    QRectF extent_;
    std::vector<quint32> all_;
    std::vector<quint32> near_;

    bool constant_size_ = false;
    // Of a constant size: label indexes by the y of their anchors, the
    // anchors' extent, how far a rectangle (pen included) reaches from its
    // anchor in pixels, and the items' bounds.
    std::vector<const MapLabelLayer*> above_;
    bool screen_ready_ = false;
    std::vector<quint32> by_anchor_y_;
    QRectF anchor_extent_;
    QRectF reach_;
    QRectF screen_bounds_;
};

// The label layers of one load; a layer whose flag was off is absent.
struct MapLabelSet {
    std::array<std::shared_ptr<MapLabelLayer>, 3> layers;
    const MapLabelLayer* get(LabelLayer l) const { return layers[size_t(l)].get(); }
    // set_constant_size of every layer.
    void set_constant_size(bool on);
};

// Draws the label layers whose flags are set (columns, then rows, then
// tables) into `out` and the scene, and returns the bounding rectangle of
// everything added. A layer of `reuse` (drawn earlier into the same scene
// from the same groups; it may be `out` itself) is taken over as it is, its
// items staying in the scene, where its flag is set: drawing it anew would
// give the same labels.
QRectF add_map_labels(QGraphicsScene& scene, const LabelGroups& groups, bool tables, bool rows, bool columns,
                      MapLabelSet& out, const MapLabelSet* reuse = nullptr);

}  // namespace heliodex
