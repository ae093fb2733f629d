#include "map_labels.h"

#include "label_thinning.h"
#include "map_geometry.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace heliodex {

namespace {

// The bounding box of the whole outline, or nothing when a point cannot be read.
std::optional<LabelBox> outline_box(const JsonValue* coords) {
    if (!coords || coords->Size() < 3 || coords->Size() > MAX_OUTLINE_POINTS) return std::nullopt;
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


// Below this height on screen (pixels) label text cannot be read; it is not
// drawn then, which keeps painting a whole farm fitted into the view fast.
constexpr qreal kUnreadableTextPixels = 4.0;
bool readable(qreal text_height, qreal lod) { return text_height * lod >= kUnreadableTextPixels; }
// Below this size on screen (pixels, both ways) a label box is a plain block.
constexpr qreal kTinyBoxPixels = 3.0;

const LabelStyle kColumnStyle{8.5, QColor(0x09, 0x13, 0x1D), 0.4, QColor(4, 12, 25, 220), 54, 55};
const LabelStyle kRowStyle{9.0, QColor(0x8C, 0x65, 0x00), 0.5, QColor(120, 85, 0, 225), 56, 57};
const LabelStyle kTableStyle{10.5, QColor(0x14, 0x55, 0x8C), 0.6, QColor(0, 70, 130, 220), 59, 60};

// Lays out a label text as a simple text item does: one line after another,
// each as wide as its natural width; the size is the widest line by the sum
// of the line heights.
std::unique_ptr<QTextLayout> lay_out(const QString& text, const QFont& font, QSizeF* size) {
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto layout = std::make_unique<QTextLayout>(shown, font);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    while (layout->createLine().isValid()) {
    }
    layout->endLayout();
    qreal width = 0, y = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        QTextLine line = layout->lineAt(i);
        width = std::max(width, line.naturalTextWidth());
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    if (size) *size = QSizeF(width, y);
    return layout;
}

// Draws one part of a label layer. Labels are decoration: no presses, no
// hover, so a press goes to the outline below.
class LabelPartItem : public QGraphicsItem {
public:
    LabelPartItem(std::shared_ptr<MapLabelLayer> layer, bool texts)
        : layer_(std::move(layer)), texts_(texts) {
        setZValue(texts ? layer_->style.z_text : layer_->style.z_box);
        setAcceptedMouseButtons(Qt::NoButton);
        setAcceptHoverEvents(false);
        setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, true);
    }
    QRectF boundingRect() const override { return layer_->item_bounds(); }
    // Before the layer's drawing changes kind (and with it the bounds).
    void bounds_changing() { prepareGeometryChange(); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override {
        if (texts_) layer_->paint_texts(painter, option->exposedRect);
        else layer_->paint_boxes(painter, option->exposedRect);
    }

private:
    std::shared_ptr<MapLabelLayer> layer_;
    bool texts_;
};

}  // namespace

std::optional<LabelBox> label_box_of(const JsonValue& panel) { return outline_box(polygon_entries(panel)); }

LabelGroups group_map_labels(const std::vector<JsonPtr>& panels, bool with_columns) {
    std::vector<std::optional<LabelBox>> boxes;
    boxes.reserve(panels.size());
    for (const JsonPtr& panel : panels) boxes.push_back(label_box_of(*panel));
    return group_map_labels(panels, boxes, with_columns);
}

namespace {

// Texts of the grouping keys, viewed where they lie: a text value in its
// document, any other value written out once into `arena`.
class KeyTexts {
public:
    // The table id text: the empty text for an empty value.
    std::string_view table(const JsonValue* v) {
        if (v && v->IsString()) return {v->GetString(), v->GetStringLength()};
        if (is_empty(v)) return {};
        return written(v);
    }
    // A row or column text, or nothing when the value does not take part.
    std::optional<std::string_view> part(const JsonValue* v) {
        if (!v || v->IsNull()) return std::nullopt;
        if (v->IsString()) {
            if (v->GetStringLength() == 0) return std::nullopt;
            return std::string_view(v->GetString(), v->GetStringLength());
        }
        return written(v);
    }

private:
    // A value that is not a text, written out. Rows and columns are mostly
    // small whole numbers, each written once for all the panels that share it.
    std::string_view written(const JsonValue* v) {
        if (v->IsInt64()) {
            const std::int64_t n = v->GetInt64();
            if (n >= 0 && n < kSmall) {
                if (small_.empty()) small_.resize(kSmall);
                std::string_view& text = small_[size_t(n)];
                if (text.data() == nullptr) text = arena_.emplace_back(display_text(v));
                return text;
            }
        }
        return arena_.emplace_back(display_text(v));
    }

    static constexpr std::int64_t kSmall = 4096;
    std::vector<std::string_view> small_;
    std::deque<std::string> arena_;
};

struct PairHash {
    size_t operator()(const std::pair<std::string_view, std::string_view>& p) const {
        const size_t a = std::hash<std::string_view>()(p.first);
        return a ^ (std::hash<std::string_view>()(p.second) + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
    }
};

// The columns of one table. Column texts are mostly small whole numbers
// ("1" to a few hundred, whether written as numbers or as texts): those are
// found by their number, any other text through the map. Both hold the
// index of the column's anchor in the output.
class TableColumns {
public:
    // The anchor index entered for `col`, or `fresh` newly entered.
    size_t find_or_add(std::string_view col, size_t fresh, bool& added) {
        if (const int n = small_number(col); n >= 0) {
            if (size_t(n) >= small_.size()) small_.resize(size_t(n) + 1, 0);
            std::uint32_t& slot = small_[size_t(n)];
            added = slot == 0;
            if (added) slot = std::uint32_t(fresh + 1);
            return slot - 1;
        }
        auto [it, inserted] = other_.try_emplace(col, fresh);
        added = inserted;
        return it->second;
    }

private:
    // The number a text of at most four digits writes (no leading zero, so
    // that each number has one text), or -1.
    static int small_number(std::string_view text) {
        if (text.empty() || text.size() > 4 || (text[0] == '0' && text.size() > 1)) return -1;
        int n = 0;
        for (char c : text) {
            if (c < '0' || c > '9') return -1;
            n = n * 10 + (c - '0');
        }
        return n;
    }

    std::vector<std::uint32_t> small_;  // number -> index + 1; 0: none yet
    std::unordered_map<std::string_view, size_t> other_;
};

}  // namespace

struct LabelGrouper::State {
    using Pair = std::pair<std::string_view, std::string_view>;
    explicit State(bool columns) : with_columns(columns) {}

    bool with_columns;
    LabelGroups out;
    KeyTexts texts;
    std::unordered_map<std::string_view, size_t> table_index;
    std::unordered_map<Pair, size_t, PairHash> row_index;
    std::string_view last_table;  // never a table: empty ids take no part
    LabelBox* last_table_box = nullptr;
    Pair last_row;
    LabelBox* last_row_box = nullptr;
    // Columns by table: a table's columns stay at hand while its panels
    // (which mostly follow each other) are read.
    std::unordered_map<std::string_view, TableColumns> column_index;
    std::string_view columns_table;
    TableColumns* columns = nullptr;
};

LabelGrouper::LabelGrouper(bool with_columns) : state_(std::make_unique<State>(with_columns)) {}

LabelGrouper::~LabelGrouper() = default;

void LabelGrouper::add(const JsonValue& panel, const LabelBox& box) {
    add(member(panel, "table_id"), member(panel, "row"), member(panel, "col"), box);
}

void LabelGrouper::add(const JsonValue* table_id, const JsonValue* row_value, const JsonValue* col_value,
                       const LabelBox& box) {
    using Pair = State::Pair;
    State& st = *state_;
    auto find_or_add = [](auto& index, auto& ordered, const auto& key, auto&& make_key, bool& added) {
        auto [it, inserted] = index.try_emplace(key, ordered.size());
        added = inserted;
        if (inserted) {
            ordered.emplace_back(make_key(), typename std::decay_t<decltype(ordered)>::value_type::second_type{});
        }
        return &ordered[it->second].second;
    };
    auto pair_of = [](const Pair& p) { return std::pair{std::string(p.first), std::string(p.second)}; };

    const std::string_view table = st.texts.table(table_id);
    if (table.empty()) return;
    bool added = false;
    // Panels of one table and row mostly follow each other: the group of
    // the panel before is tried first.
    if (table != st.last_table) {
        st.last_table_box =
            find_or_add(st.table_index, st.out.grouped, table, [&] { return std::string(table); }, added);
        st.last_table = table;
        if (added) *st.last_table_box = box;
        else grow(*st.last_table_box, box);
    } else {
        grow(*st.last_table_box, box);
    }
    if (auto row = st.texts.part(row_value)) {
        const Pair key{table, *row};
        if (!st.last_row_box || key != st.last_row) {
            st.last_row_box = find_or_add(st.row_index, st.out.row_groups, key, [&] { return pair_of(key); }, added);
            st.last_row = key;
            if (added) *st.last_row_box = box;
            else grow(*st.last_row_box, box);
        } else {
            grow(*st.last_row_box, box);
        }
    }
    if (!st.with_columns) return;
    const auto col = st.texts.part(col_value);
    if (!col) return;
    if (!st.columns || table != st.columns_table) {
        st.columns = &st.column_index[table];
        st.columns_table = table;
    }
    const ColumnAnchor anchor{(box.left + box.right) / 2.0, box.top};
    const size_t at = st.columns->find_or_add(*col, st.out.table_columns.size(), added);
    if (added) {
        st.out.table_columns.emplace_back(pair_of(Pair{table, *col}), anchor);
    } else if (anchor.top < st.out.table_columns[at].second.top) {
        // Strictly higher only: on a tie the first panel keeps the label.
        st.out.table_columns[at].second = anchor;
    }
}

LabelGroups LabelGrouper::finish() {
    LabelGroups out = std::move(state_->out);
    state_ = std::make_unique<State>(state_->with_columns);
    return out;
}

LabelGroups group_map_labels(const std::vector<JsonPtr>& panels, const std::vector<std::optional<LabelBox>>& boxes,
                             bool with_columns) {
    LabelGrouper grouper(with_columns);
    for (size_t i = 0; i < panels.size(); ++i) {
        if (boxes[i]) grouper.add(*panels[i], *boxes[i]);
    }
    return grouper.finish();
}

QString row_label_text(const std::string& row_text) {
    QString text = QString::fromStdString(row_text);
    if (text.startsWith(QLatin1Char('R')) || text.startsWith(QLatin1Char('r'))) return text;
    return QLatin1Char('R') + text;
}

QString table_label_text(const std::string& table_id) { return QString::fromStdString(table_id); }

LabelPlace table_label_place(const LabelBox& b, const QSizeF& text_size) {
    const qreal w = text_size.width(), h = text_size.height();
    return {QPointF(b.left + 6.0, b.top - h - 27.0), QRectF(b.left, b.top - h - 30.0, w + 12.0, h + 6.0)};
}

const LabelStyle& label_style(LabelLayer layer) {
    switch (layer) {
    case LabelLayer::Columns: return kColumnStyle;
    case LabelLayer::Rows: return kRowStyle;
    case LabelLayer::Tables: break;
    }
    return kTableStyle;
}

MapLabelLayer::MapLabelLayer(LabelLayer l, const LabelStyle& s)
    : layer(l), style(s), pen(s.pen_colour, s.pen_width), brush(s.fill) {
    font.setBold(true);
    font.setPointSizeF(s.point_size);
}

MapLabelLayer::~MapLabelLayer() = default;

quint32 MapLabelLayer::text_id(std::string_view key, const QString& text) {
    const quint32 id = quint32(texts_.size());
    QSizeF size;
    lay_out(text, font, &size);  // kept only once the text is drawn
    texts_.push_back(text);
    sizes_.push_back(size);
    layouts_.emplace_back();
    ids_.emplace(std::string(key), id);
    return id;
}

QTextLayout& MapLabelLayer::layout(quint32 id) {
    if (!layouts_[id]) layouts_[id] = lay_out(texts_[id], font, nullptr);
    return *layouts_[id];
}

std::vector<MapLabel> MapLabelLayer::labels() const {
    std::vector<MapLabel> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) out.push_back({texts_[e.text], e.text_pos, sizes_[e.text], e.box});
    return out;
}

QRectF MapLabelLayer::finish() {
    // No more texts come: the look-up by text is not needed any more.
    ids_ = {};
    QRectF bounds;
    const qreal half = pen.widthF() / 2.0;
    for (const Entry& e : entries_) {
        bounds |= e.box.adjusted(-half, -half, half, half);
        bounds |= QRectF(e.text_pos, sizes_[e.text]);
        tallest_ = std::max(tallest_, e.box.height() + 2 * half);
        tallest_text_ = std::max(tallest_text_, sizes_[e.text].height());
    }
    extent_ = bounds;
    all_.resize(entries_.size());
    for (quint32 i = 0; i < all_.size(); ++i) all_[i] = i;
    by_top_ = all_;
    std::sort(by_top_.begin(), by_top_.end(),
              [&](quint32 a, quint32 b) { return entries_[a].box.top() < entries_[b].box.top(); });
    screen_ready_ = false;
    if (constant_size_) prepare_screen();
    return bounds;
}

const std::vector<char>& MapLabelLayer::shown_at(qreal lod) const {
    if (lod == shown_lod_ && shown_.size() == entries_.size()) return shown_;
    shown_lod_ = lod;
    if (constant_size_) {
        thin_on_screen(lod);
        return shown_;
    }
    // Rectangles grown by half the gap each way overlap exactly when the
    // labels come closer than the gap on screen.
    const double g = lod > 0 ? GAP_PIXELS / lod / 2.0 : 0.0;
    thin_labels(entries_.size(), [&](size_t i) { return entries_[i].box.adjusted(-g, -g, g, g); }, shown_);
    return shown_;
}

void MapLabelLayer::set_constant_size(bool on) {
    if (on == constant_size_) return;
    if (on) prepare_screen();
    // The items' bounds change with the kind of drawing.
    for (QGraphicsItem* item : {box_item, text_item}) {
        if (item) static_cast<LabelPartItem*>(item)->bounds_changing();
    }
    constant_size_ = on;
    shown_lod_ = -1;
}

QRectF MapLabelLayer::item_bounds() const { return constant_size_ ? screen_bounds_ : extent_; }

QRectF MapLabelLayer::device_box(size_t i, const QTransform& to_device) const {
    const QRectF& box = entries_[i].box;
    if (!constant_size_) return to_device.mapRect(box);
    return box.translated(device_anchor(anchors_[i], to_device) - anchors_[i]);
}

void MapLabelSet::set_constant_size(bool on) {
    for (const auto& layer : layers) {
        if (layer) layer->set_constant_size(on);
    }
}

const std::vector<quint32>& MapLabelLayer::near(const std::vector<QRectF>& parts) {
    if (entries_.size() < 256 || area_within(parts, extent_) * 4 > extent_.width() * extent_.height()) return all_;
    near_.clear();
    for (const QRectF& exposed : parts) {
        // Rectangles (pen included) whose top lies from one label height
        // above the exposed part to its bottom; the texts lie inside their
        // rectangles.
        const qreal lo = exposed.top() - tallest_ - 1.0, hi = exposed.bottom() + 1.0;
        auto first = std::lower_bound(by_top_.begin(), by_top_.end(), lo,
                                      [&](quint32 i, qreal y) { return entries_[i].box.top() < y; });
        for (auto it = first; it != by_top_.end() && entries_[*it].box.top() <= hi; ++it) {
            const QRectF& b = entries_[*it].box;
            if (b.right() + 1.0 >= exposed.left() && b.left() - 1.0 <= exposed.right()) near_.push_back(*it);
        }
    }
    std::sort(near_.begin(), near_.end());
    near_.erase(std::unique(near_.begin(), near_.end()), near_.end());
    return near_;
}

void MapLabelLayer::paint_boxes(QPainter* painter, const QRectF& exposed) {
    if (constant_size_) {
        paint_boxes_on_screen(painter, exposed);
        return;
    }
    const qreal lod = QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform());
    const std::vector<char>& shown = shown_at(lod);
    const bool aa = painter->testRenderHint(QPainter::Antialiasing);
    bool aa_now = aa;
    painter->setPen(pen);
    painter->setBrush(brush);
    const qreal half = pen.widthF() / 2.0;
    const std::vector<QRectF>& parts = paint_parts.of(exposed);
    for (quint32 i : near(parts)) {
        if (!shown[i]) continue;
        const QRectF& r = entries_[i].box;
        if (!reaches_into(parts, r.adjusted(-half, -half, half, half))) continue;
        if (r.width() * lod >= kTinyBoxPixels || r.height() * lod >= kTinyBoxPixels) {
            if (aa_now != aa) painter->setRenderHint(QPainter::Antialiasing, aa_now = aa);
            painter->drawRect(r);
        } else {
            if (aa_now) painter->setRenderHint(QPainter::Antialiasing, aa_now = false);
            painter->fillRect(r, brush);
        }
    }
    if (aa_now != aa) painter->setRenderHint(QPainter::Antialiasing, aa);
}

void MapLabelLayer::paint_texts(QPainter* painter, const QRectF& exposed) {
    if (constant_size_) {
        paint_texts_on_screen(painter, exposed);
        return;
    }
    const qreal lod = QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform());
    // Far out (a whole farm in view) no text of the layer can be read: the
    // labels are not walked for texts that would be left out one by one.
    if (!readable(tallest_text_, lod)) return;
    const std::vector<char>& shown = shown_at(lod);
    painter->setFont(font);
    QPen text_pen;
    text_pen.setBrush(text_colour);
    painter->setPen(text_pen);
    painter->setBrush(Qt::NoBrush);
    const std::vector<QRectF>& parts = paint_parts.of(exposed);
    for (quint32 i : near(parts)) {
        if (!shown[i]) continue;
        const Entry& e = entries_[i];
        const QSizeF& size = sizes_[e.text];
        if (!readable(size.height(), lod)) continue;
        if (!reaches_into(parts, QRectF(e.text_pos, size))) continue;
        layout(e.text).draw(painter, e.text_pos);
    }
}

QRectF add_map_labels(QGraphicsScene& scene, const LabelGroups& groups, bool tables, bool rows, bool columns,
                      MapLabelSet& out, const MapLabelSet* reuse) {
    const MapLabelSet previous = reuse ? *reuse : MapLabelSet{};
    out = {};
    QRectF bounds;
    // A layer drawn before is taken over as it is.
    auto kept = [&](LabelLayer l) {
        const auto& layer = previous.layers[size_t(l)];
        if (!layer) return false;
        out.layers[size_t(l)] = layer;
        bounds |= layer->covered();
        return true;
    };
    auto make = [&](LabelLayer l) {
        auto layer = std::make_shared<MapLabelLayer>(l, label_style(l));
        out.layers[size_t(l)] = layer;
        return layer;
    };
    auto place = [&](const std::shared_ptr<MapLabelLayer>& layer) {
        const QRectF b = layer->finish();
        // The rectangles first, then the texts above them.
        auto* boxes = new LabelPartItem(layer, false);
        auto* texts = new LabelPartItem(layer, true);
        layer->box_item = boxes;
        layer->text_item = texts;
        scene.addItem(boxes);
        scene.addItem(texts);
        bounds |= b;
    };
    if (columns && !kept(LabelLayer::Columns)) {
        auto layer = make(LabelLayer::Columns);
        for (const auto& [key, anchor] : groups.table_columns) {
            const ColumnAnchor a = anchor;
            const std::string& text = key.second;
            layer->add(text, QPointF(a.cx, a.top), [&] { return QString::fromStdString(text); }, [a](qreal w, qreal h) {
                const QPointF pos(a.cx - w / 2.0, a.top - h - 3.0);
                return std::pair{pos, QRectF(pos.x() - 3.0, pos.y() - 1.0, w + 6.0, h + 2.0)};
            });
        }
        place(layer);
    }
    if (rows && !kept(LabelLayer::Rows)) {
        auto layer = make(LabelLayer::Rows);
        for (const auto& [key, box] : groups.row_groups) {
            const LabelBox b = box;
            const std::string& text = key.second;
            const QPointF anchor(b.left, (b.top + b.bottom) / 2.0);
            layer->add(text, anchor, [&] { return row_label_text(text); }, [b](qreal w, qreal h) {
                const QPointF pos(b.left - w - 8.0, (b.top + b.bottom) / 2.0 - h / 2.0);
                return std::pair{pos, QRectF(pos.x() - 4.0, pos.y() - 2.0, w + 8.0, h + 4.0)};
            });
        }
        place(layer);
    }
    if (tables && !kept(LabelLayer::Tables)) {
        auto layer = make(LabelLayer::Tables);
        for (const auto& [table, box] : groups.grouped) {
            const LabelBox b = box;
            // The binding is captured by name: clang before 16 cannot capture
            // a structured binding, and clang-tidy parses this file with it.
            auto label = [&name = table] { return table_label_text(name); };
            layer->add(table, QPointF(b.left, b.top), label, [b](qreal w, qreal h) {
                const LabelPlace at = table_label_place(b, QSizeF(w, h));
                return std::pair{at.text_pos, at.box};
            });
        }
        place(layer);
    }
    // Of a constant size, columns give way to rows and tables, rows to tables.
    auto above = [&](LabelLayer l) { return static_cast<const MapLabelLayer*>(out.layers[size_t(l)].get()); };
    if (auto& l = out.layers[size_t(LabelLayer::Columns)]) {
        l->set_layers_above({above(LabelLayer::Rows), above(LabelLayer::Tables)});
    }
    if (auto& l = out.layers[size_t(LabelLayer::Rows)]) l->set_layers_above({above(LabelLayer::Tables)});
    return bounds;
}

}  // namespace heliodex
