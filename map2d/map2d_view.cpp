#include "map2d_view.h"

#include "errors.h"
#include "image_budget.h"
#include "map_geometry.h"
#include "map_labels.h"
#include "map_outlines.h"
#include "panel_rules.h"
#include "paths.h"
#include "scene_polish.h"
#include "severity_slot.h"
#include "view_palette.h"

#include <QBrush>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QImageReader>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPen>
#include <QPixmap>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>
#include <unordered_map>

namespace heliodex {

namespace {

const QString kMissingMapText = QStringLiteral(
    "Brak podglądu mapy w tym pakiecie.\nWyeksportuj ponownie projekt przez Plenavo 0.29.0 lub nowszy.");

constexpr qreal kDefectPenWidth = 2.2;
constexpr qreal kSoundPenWidth = 0.8;
constexpr qreal kOutlineOpacity = 0.72;
constexpr qreal kOutlineZ = 10;
constexpr qreal kHighlightZ = 90;

const QString kIrMode = QStringLiteral("IR + obrysy");

enum class Layer { Ir, Priority, Defects, Service, Thermal, Severity, History };

Layer layer_of(const QString& mode) {
    if (mode == QStringLiteral("P0–P4")) return Layer::Priority;
    if (mode == QStringLiteral("Defekty")) return Layer::Defects;
    if (mode == QStringLiteral("Serwis")) return Layer::Service;
    if (mode == QStringLiteral("Termika")) return Layer::Thermal;
    if (mode == severity_layer_mode()) return Layer::Severity;
    if (mode == history_layer_mode()) return Layer::History;
    return Layer::Ir;  // kIrMode and any other text
}

QRgb hex_rgb(std::string_view hex) { return QColor::fromString(QLatin1StringView(hex.data(), hex.size())).rgb(); }

// The colour of a panel's `priority` value (nullptr: none).
QRgb priority_rgb_of(const JsonValue* priority) {
    // priority_color gives one of six constant texts; parse each once.
    static std::unordered_map<const char*, QRgb> parsed;
    const std::string_view c = priority_color(priority);
    auto it = parsed.find(c.data());
    if (it == parsed.end()) it = parsed.emplace(c.data(), hex_rgb(c)).first;
    return it->second;
}

// The colour of a panel's `service_status` value (nullptr: none).
QRgb service_rgb(const JsonValue* value) {
    // The map compares the upper-cased status; the defect test compares it as written.
    bool settled = false;
    const bool text = value && value->IsString();
    const std::string_view status = text ? std::string_view(value->GetString(), value->GetStringLength()) : std::string_view();
    if (text && status.size() <= 32 &&
        std::all_of(status.begin(), status.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        // ASCII letters upper-case to ASCII letters, as the full rule has them.
        char upper[32];
        std::transform(status.begin(), status.end(), upper, [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
        settled = is_settled_service_status(std::string_view(upper, status.size()));
    } else {
        settled = is_settled_service_status(QString::fromStdString(text_or(value, "")).toUpper().toStdString());
    }
    return opaque_rgb(settled ? MAP_IN_SERVICE_RGB : MAP_OUT_OF_SERVICE_RGB);
}

// The colour of a panel's `temperature` value (nullptr: none).
QRgb thermal_rgb(const JsonValue* temp) {
    const auto t = temp && temp->IsObject() ? numeric_reading(member(temp, "max_c")) : std::nullopt;
    if (!t || std::isnan(*t)) return opaque_rgb(MAP_NO_READING_RGB);
    const auto [red, green, blue] = map_thermal_rgb(*t);
    return qRgb(red, green, blue);
}

QRgb layer_rgb(Layer layer, const ClickablePolygon& outline) {
    const JsonValue& panel = *outline.panel;
    const bool defect = outline.defect();
    switch (layer) {
    case Layer::Priority: return outline.priority_rgb();
    case Layer::Defects: return defect ? outline.priority_rgb() : opaque_rgb(MAP_SOUND_PANEL_RGB);
    case Layer::Service: return service_rgb(member(panel, "service_status"));
    case Layer::Thermal: return thermal_rgb(member(panel, "temperature"));
    case Layer::Severity:  // coloured with the report's rule in set_mode
    case Layer::History:   // coloured with the classes given in set_mode
    case Layer::Ir: break;
    }
    return opaque_rgb(MAP_OUTLINE_RGB);
}

QRgb with_alpha(QRgb rgb, int alpha) { return (rgb & 0x00FFFFFFu) | (QRgb(alpha) << 24); }

// The colours of an outline look (Map2DView::OutlineLook): those the outline
// was added with (its priority colour over a light fill), those of a layer
// (with whether the mode is the see-through IR mode itself), or not known.
constexpr int kFirstColours = -1;
constexpr int kUnknownColours = -2;
int look_colours(Layer layer, bool ir_fill) { return int(layer) * 2 + (ir_fill ? 1 : 0); }

// Gives an outline the colours it was added with.
void first_colours(ClickablePolygon& item) {
    const QRgb c = item.priority_rgb();
    item.set_colours(c, item.defect() ? kDefectPenWidth : kSoundPenWidth, with_alpha(c, 90));
}

// Gives an outline the colours of `layer` (`known`: the layer's colours by
// outline, where it has them worked out; `history`: each outline's history
// class, on the history layer).
void colour_outline(ClickablePolygon& item, Layer layer, const std::vector<QRgb>* known, bool ir_fill,
                    const std::vector<HistoryClass>* history = nullptr) {
    const bool defect = item.defect();
    const QRgb c = known ? (*known)[item.index()] : layer_rgb(layer, item);
    if (history) {
        // A resolved defect of the previous inspection is its outline alone.
        const HistoryClass hc = (*history)[item.index()];
        const bool marked = hc != HistoryClass::None;
        const int alpha = hc == HistoryClass::Resolved ? 0 : (marked ? 110 : 25);
        item.set_colours(c, marked ? kDefectPenWidth : kSoundPenWidth, with_alpha(c, alpha));
        return;
    }
    // Only the IR mode itself is see-through; an unknown mode takes the IR
    // colour but the alpha of the other layers.
    const int alpha = ir_fill ? 15 : (defect ? 95 : 38);
    item.set_colours(c, defect ? kDefectPenWidth : kSoundPenWidth, with_alpha(c, alpha));
}

// The members of a panel record that the map's walk reads, found in one pass
// over the record's members (a look-up for each name would pass over them
// again and again). The first member of a name counts, as a look-up finds it.
struct PanelFields {
    const JsonValue* panel_id = nullptr;
    const JsonValue* table_id = nullptr;
    const JsonValue* row = nullptr;
    const JsonValue* col = nullptr;
    const JsonValue* priority = nullptr;
    const JsonValue* defect = nullptr;
    const JsonValue* polygon_2d = nullptr;
    const JsonValue* temperature = nullptr;
    const JsonValue* service_status = nullptr;
};

PanelFields panel_fields(const JsonValue& panel) {
    PanelFields f;
    if (!panel.IsObject()) return f;
    auto take = [](const JsonValue*& field, const JsonValue& value) {
        if (!field) field = &value;
    };
    for (const auto& m : panel.GetObject()) {
        // Only the length is read of a name that cannot be one of these.
        const rapidjson::SizeType length = m.name.GetStringLength();
        if (length != 3 && length != 6 && length != 8 && length != 10 && length != 11 && length != 14) continue;
        const std::string_view name(m.name.GetString(), length);
        if (name == "row") take(f.row, m.value);
        else if (name == "col") take(f.col, m.value);
        else if (name == "defect") take(f.defect, m.value);
        else if (name == "panel_id") take(f.panel_id, m.value);
        else if (name == "table_id") take(f.table_id, m.value);
        else if (name == "priority") take(f.priority, m.value);
        else if (name == "polygon_2d") take(f.polygon_2d, m.value);
        else if (name == "temperature") take(f.temperature, m.value);
        else if (name == "service_status") take(f.service_status, m.value);
    }
    return f;
}

// Raises Qt's image allocation limit for one map image and puts it back after.
class AllocationLimitScope {
public:
    explicit AllocationLimitScope(int mb) : old_(QImageReader::allocationLimit()) {
        // 0 means no limit at all: leave that as it is.
        if (old_ != 0 && old_ < mb) QImageReader::setAllocationLimit(mb);
    }
    ~AllocationLimitScope() { QImageReader::setAllocationLimit(old_); }
    AllocationLimitScope(const AllocationLimitScope&) = delete;
    AllocationLimitScope& operator=(const AllocationLimitScope&) = delete;

private:
    int old_;
};

}  // namespace

Map2DView::Map2DView(QWidget* parent) : QGraphicsView(parent) {
    scene2d = new QGraphicsScene(this);
    setScene(scene2d);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    setDragMode(QGraphicsView::ScrollHandDrag);
    // A farm has up to a hundred thousand outlines and as many labels. The
    // toolkit's tree index re-files every outline whose pen changes (each
    // layer switch) and sorts everything on each full-view paint; walking the
    // plain item list costs less on every operation the map does.
    scene2d->setItemIndexMethod(QGraphicsScene::NoIndex);
    // Every item sets the painter state it needs (the map image its smoothing,
    // the missing-map message saves its own): no save and restore per item.
    setOptimizationFlag(QGraphicsView::DontSavePainterState, true);
    // The outlines are found under the pointer through their grid (see
    // mouseMoveEvent); the viewport tracks the pointer for the hover.
    viewport()->setMouseTracking(true);
}

// The scene goes first: its items draw from the outline store.
Map2DView::~Map2DView() {
    _hovered = nullptr;
    _drop_unticked_labels();
    scene2d->clear();
}

void Map2DView::_drop_unticked_labels() {
    for (auto& layer : _unticked_labels.layers) {
        if (!layer) continue;
        // Out of the scene: nothing else deletes them.
        delete layer->box_item;
        delete layer->text_item;
        layer->box_item = layer->text_item = nullptr;
    }
    _unticked_labels = {};
}

QImage Map2DView::read_map_image(const std::filesystem::path& file) { return read_map_image(file, 0, nullptr); }

QImage Map2DView::read_map_image(const std::filesystem::path& file, int max_side, QSize* full_size) {
    if (full_size) *full_size = QSize();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return {};
    AllocationLimitScope limit(MAP_IMAGE_LIMIT_MB);
    QImageReader reader(QString::fromStdString(path_to_utf8(file)));
    // The declared size is checked before decoding, whatever the format's
    // reader does with the limit itself.
    const QSize declared = reader.size();
    if (declared.isValid()) {
        const double bytes = double(declared.width()) * double(declared.height()) * 4.0;
        if (bytes > double(MAP_IMAGE_LIMIT_MB) * 1024.0 * 1024.0) return {};
        QSize target = declared;
        if (max_side > 0 && std::max(declared.width(), declared.height()) > max_side) {
            // Decoded straight to the smaller size: the full image is never held.
            target = declared.scaled(max_side, max_side, Qt::KeepAspectRatio);
            reader.setScaledSize(target);
        }
        if (!image_within_decode_budget(file, std::uint32_t(target.width()), std::uint32_t(target.height()))) return {};
    } else if (!image_within_decode_budget(file, 0, 0)) {
        return {};
    }
    QImage image;
    if (!reader.read(&image)) return {};
    if (full_size) *full_size = declared.isValid() ? declared : image.size();
    return image;
}

void Map2DView::load(const std::filesystem::path& base_dir, const JsonPtr& manifest, const JsonPtr& project) {
    // 1. The inputs, kept for reload() (which passes copies of these fields;
    // assigning a field to itself would be harmless too).
    _manifest = is_empty(manifest) ? JsonPtr(make_empty_object()) : manifest;
    _project = is_empty(project) ? JsonPtr(make_empty_object()) : project;
    _base_dir = base_dir;

    // 2. A fresh scene. Items still waiting for their first polish are looked
    // up one by one in the scene's pending list when deleted, which makes
    // clearing a large map quadratic: polish them first.
    polish_pending_items(*scene2d);
    // Repaint everything once instead of adding each deleted item's rectangle
    // to the region to repaint.
    scene2d->update();
    _hovered = nullptr;
    _selected_outline = nullptr;
    _coloured_by_mode = false;
    _alike.reset();
    _load_complete = false;
    _label_groups.reset();
    _drop_unticked_labels();
    for (auto& colours : _layer_colours) colours.clear();
    scene2d->clear();
    _labels = {};
    _outline_store.reset();
    panel_items.clear();
    _panels.clear();
    _pixmap_item = nullptr;
    _panels = project_panels(_project);
    _defect_flags.assign(_panels.size(), -1);

    // 3, 4. Map image, or the message saying there is none.
    const JsonValue* maps = member(_manifest, "maps");
    if (!is_empty(maps) && !maps->IsObject()) {
        throw FormatError("Nieprawidłowy manifest pakietu: pole maps nie jest obiektem.");
    }
    _load_image(is_empty(maps) ? nullptr : maps);
    // The union of the scene rectangles of everything added (what
    // itemsBoundingRect() gives, without sorting all items to get it).
    QRectF bounds;
    if (_pixmap_item) {
        bounds |= _pixmap_item->sceneBoundingRect();
    } else {
        QGraphicsTextItem* message = scene2d->addText(kMissingMapText);
        message->setDefaultTextColor(QColor(0x9f, 0xb0, 0xbc));
        message->setPos(20, 20);
        message->setAcceptedMouseButtons(Qt::NoButton);
        bounds |= message->sceneBoundingRect();
    }
    _image_bounds = bounds;

    // 5. Outlines, and the panels grouped for the labels on the way.
    LabelGrouper grouper(show_panel_labels);
    bounds |= _add_outlines(grouper);

    // 6. Labels. The groups are kept for a reload with other label flags.
    _label_groups = std::make_unique<LabelGroups>(grouper.finish());
    _groups_have_columns = show_panel_labels;
    bounds |= add_map_labels(*scene2d, *_label_groups, show_table_labels, show_row_labels, show_panel_labels, _labels);
    _labels.set_constant_size(constant_size_labels);

    // 7. Everything in view, with room for the labels above the top row.
    const QRectF rect = bounds.adjusted(-20, -45, 20, 20);
    scene2d->setSceneRect(rect);
    fitInView(rect, Qt::KeepAspectRatio);
    _load_complete = true;
    _outline_store->forget_touched();
    _alike = OutlineLook{kFirstColours, false};  // as every outline was added
}

void Map2DView::_settle_outlines(const OutlineLook& look) {
    MapOutlines& store = *_outline_store;
    const Layer layer = layer_of(mode);
    const bool ir_fill = mode == kIrMode;
    const std::vector<QRgb>* known = look.colours == kFirstColours ? nullptr : _known_colours();
    const std::vector<HistoryClass>* history = layer == Layer::History ? &_history_marks : nullptr;
    auto give = [&](ClickablePolygon& item) {
        if (look.colours == kFirstColours) first_colours(item);
        else colour_outline(item, layer, known, ir_fill, history);
        item.setOpacity(kOutlineOpacity);
        item.setZValue(kOutlineZ);
        item.setVisible(!look.defects_only || item.defect());
    };
    {
        MapOutlines::Batch batch(store);
        if (_alike == look) {
            // Every other outline has the look already. (Giving it back
            // notes nothing new: these are noted.)
            const std::vector<quint32> touched = store.touched();
            for (quint32 i : touched) give(store.all()[i]);
        } else {
            MapOutlines::Alike alike(store);
            for (ClickablePolygon& o : store.all()) give(o);
        }
    }
    store.forget_touched();
    _alike = look;
}

void Map2DView::_reload_in_place(bool in_layer) {
    // What a load of the same documents gives: the image and the outlines as
    // they were read (documents do not change while the map shows them), the
    // outlines back in their first state (or in the layer and filter asked
    // for), the labels drawn anew by the flags.
    scene2d->update();
    _hovered = nullptr;
    _selected_outline = nullptr;
    // The label layers drawn from the groups kept stay as they are where
    // their flag is set, whether shown or kept unticked; the others are
    // kept unticked out of the scene. New groups draw every layer anew.
    const bool regroup = !_label_groups || (show_panel_labels && !_groups_have_columns);
    const std::array<bool, 3> shown{show_panel_labels, show_row_labels, show_table_labels};  // by LabelLayer
    MapLabelSet kept;
    MapLabelSet unticked;
    for (size_t l = 0; l < _labels.layers.size(); ++l) {
        for (const bool in_scene : {true, false}) {
            const auto& layer = in_scene ? _labels.layers[l] : _unticked_labels.layers[l];
            if (!layer) continue;
            for (QGraphicsItem* item : {layer->box_item, layer->text_item}) {
                if (regroup) {
                    delete item;  // leaves the scene, where it was in it
                } else if (shown[l] && !in_scene) {
                    scene2d->addItem(item);
                } else if (!shown[l] && in_scene) {
                    scene2d->removeItem(item);
                }
            }
            if (regroup) continue;
            (shown[l] ? kept : unticked).layers[l] = layer;
        }
    }
    _labels = {};
    _unticked_labels = unticked;
    _settle_outlines(in_layer ? OutlineLook{look_colours(layer_of(mode), mode == kIrMode), defects_only}
                              : OutlineLook{kFirstColours, false});
    _coloured_by_mode = in_layer;  // no outline is selected any more
    QRectF bounds = _image_bounds | _outline_store->bounds();
    if (regroup) {
        std::vector<std::optional<LabelBox>> boxes(_panels.size());
        for (const ClickablePolygon& o : _outline_store->all()) {
            if (!o.whole()) continue;
            const QRectF b = o.points_box();
            boxes[o.panel_index()] = LabelBox{b.left(), b.top(), b.right(), b.bottom()};
        }
        _label_groups = std::make_unique<LabelGroups>(group_map_labels(_panels, boxes, show_panel_labels));
        _groups_have_columns = show_panel_labels;
    }
    bounds |= add_map_labels(*scene2d, *_label_groups, show_table_labels, show_row_labels, show_panel_labels, _labels,
                             &kept);
    _labels.set_constant_size(constant_size_labels);
    const QRectF rect = bounds.adjusted(-20, -45, 20, 20);
    scene2d->setSceneRect(rect);
    fitInView(rect, Qt::KeepAspectRatio);
}

void Map2DView::_load_image(const JsonValue* maps) {
    // The first path that is set is the one: a preview that cannot be loaded
    // does not fall back to the other images.
    const JsonValue* chosen = nullptr;
    for (const char* key : {"preview", "ir", "rgb"}) {
        const JsonValue* v = member(maps, key);
        if (!is_empty(v)) {
            chosen = v;
            break;
        }
    }
    if (!chosen || !chosen->IsString()) return;
    const auto file = resolve_in_workdir(*_base_dir, {chosen->GetString(), chosen->GetStringLength()});
    if (!file) return;
    QSize full;
    QImage image = read_map_image(*file, MAP_IMAGE_MAX_SIDE, &full);
    if (image.isNull()) return;
    auto* item = new QGraphicsPixmapItem(QPixmap::fromImage(std::move(image)));
    // A smaller decode is drawn scaled back: one scene unit per image pixel.
    const QSize held = item->pixmap().size();
    if (held != full && held.width() > 0 && held.height() > 0) {
        item->setTransform(QTransform::fromScale(double(full.width()) / held.width(),
                                                 double(full.height()) / held.height()));
    }
    // The image takes no presses, and its outline is its rectangle: a mask
    // built from the alpha channel of a large orthomosaic would cost seconds.
    item->setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
    item->setTransformationMode(Qt::SmoothTransformation);
    item->setAcceptedMouseButtons(Qt::NoButton);
    item->setZValue(0);
    scene2d->addItem(item);
    _pixmap_item = item;
}

QRectF Map2DView::_add_outlines(LabelGrouper& grouper) {
    _outline_store = std::make_unique<MapOutlines>(*scene2d);
    MapOutlines& store = *_outline_store;
    store.reserve(_panels.size(), _panels.size() * 4);
    _layer_colours[0].reserve(_panels.size());
    _layer_colours[1].reserve(_panels.size());
    panel_items.reserve(_panels.size());
    std::vector<QPointF> points;
    try {
        const size_t n = _panels.size();
        // The records lie far apart in a large document: what the walk reads
        // of a record is asked for from memory in steps ahead of it (its
        // members three records ahead; its fields found and the outline's
        // array asked for two ahead; the outline's points and the id's slot
        // one ahead), each step reading only what the step before asked for.
        std::array<PanelFields, 4> fields_of{};  // of records i .. i + 3, by index % 4
        auto outline_array = [](const PanelFields& f) {
            return f.polygon_2d && f.polygon_2d->IsArray() ? f.polygon_2d : nullptr;
        };
        for (size_t k = 0; k < std::min<size_t>(n, 2); ++k) fields_of[k % 4] = panel_fields(*_panels[k]);
        for (size_t i = 0; i < n; ++i) {
            if (i + 3 < n) prefetch_children(*_panels[i + 3]);
            if (i + 2 < n) {
                const PanelFields& later = fields_of[(i + 2) % 4] = panel_fields(*_panels[i + 2]);
                if (const JsonValue* entries = outline_array(later)) prefetch_children(*entries, 128);
                if (later.temperature) prefetch_children(*later.temperature, 128);
            }
            if (i + 1 < n) {
                const PanelFields& next = fields_of[(i + 1) % 4];
                if (const JsonValue* entries = outline_array(next)) {
                    for (rapidjson::SizeType k = 0; k < std::min<rapidjson::SizeType>(entries->Size(), 8); ++k) {
                        prefetch_children((*entries)[k], 64);
                    }
                }
                if (next.panel_id && next.panel_id->IsString()) {
                    panel_items.prefetch_slot({next.panel_id->GetString(), next.panel_id->GetStringLength()});
                }
            }
            const JsonPtr& panel = _panels[i];
            const PanelFields& fields = fields_of[i % 4];
            const JsonValue* coords = polygon_entries(fields.polygon_2d, *panel);
            if (!read_map_outline(coords, points)) continue;
            if (points.size() == coords->Size()) {
                // Every entry read: the panel takes part in the labels.
                LabelBox b{points[0].x(), points[0].y(), points[0].x(), points[0].y()};
                for (const QPointF& p : points) {
                    b.left = std::min(b.left, p.x());
                    b.top = std::min(b.top, p.y());
                    b.right = std::max(b.right, p.x());
                    b.bottom = std::max(b.bottom, p.y());
                }
                // Grouped while the record is at hand.
                grouper.add(fields.table_id, fields.row, fields.col, b);
            }
            const QRgb c = priority_rgb_of(fields.priority);
            const bool defect = is_defect(fields.defect, *panel);
            // Entered while the record is at hand; the store holds a place
            // for every panel, so the outline does not move any more.
            panel_items.insert_id(fields.panel_id,
                                  &store.add(points, panel, quint32(i), points.size() == coords->Size(), defect, c,
                                             defect ? kDefectPenWidth : kSoundPenWidth, with_alpha(c, 90),
                                             kOutlineOpacity, kOutlineZ));
            _defect_flags[i] = defect ? 1 : 0;
            // The service and temperature colours, taken while the record is
            // at hand: a walk over the records later costs far more.
            _layer_colours[0].push_back(service_rgb(fields.service_status));
            _layer_colours[1].push_back(thermal_rgb(fields.temperature));
        }
    } catch (...) {
        // What was added before the failure stays on the map (each outline
        // was entered under its id as it was added).
        store.finish();
        throw;
    }
    store.finish();
    return store.bounds();
}

std::vector<ClickablePolygon*> Map2DView::outlines() const {
    std::vector<ClickablePolygon*> out;
    if (!_outline_store) return out;
    for (ClickablePolygon& o : _outline_store->all()) out.push_back(&o);
    return out;
}

std::vector<MapLabel> Map2DView::labels(LabelLayer layer) const {
    const MapLabelLayer* l = _labels.get(layer);
    return l ? l->labels() : std::vector<MapLabel>{};
}

std::vector<QRgb>* Map2DView::_known_colours() {
    const Layer layer = layer_of(mode);
    // The service and temperature colours read texts and numbers of each
    // record: found once per load (records do not change while the map shows
    // them; see _add_outlines), as every selection re-colours the whole map.
    std::vector<QRgb>* known = nullptr;
    if (layer == Layer::Service || layer == Layer::Thermal) {
        known = &_layer_colours[layer == Layer::Service ? 0 : 1];
        if (known->size() != _outline_store->all().size()) {  // a load cut short
            known->clear();
            known->reserve(_outline_store->all().size());
            for (const ClickablePolygon& item : _outline_store->all()) known->push_back(layer_rgb(layer, item));
        }
    } else if (layer == Layer::Severity) {
        known = &_layer_colours[2];
        if (known->empty()) {
            const SeverityRule rule = severity_rule.value_or(SeverityRule{});
            std::array<QRgb, 4> by_class{};
            for (SeverityClass c : SEVERITY_CLASSES) by_class[severity_slot(c)] = severity_qcolor(c).rgb();
            known->reserve(_outline_store->all().size());
            for (const ClickablePolygon& item : _outline_store->all()) {
                known->push_back(by_class[severity_slot(rule.of(*item.panel).cls)]);
            }
        }
    } else if (layer == Layer::History) {
        known = &_layer_colours[3];
        if (known->empty()) {
            known->reserve(_outline_store->all().size());
            _history_marks.clear();
            _history_marks.reserve(_outline_store->all().size());
            for (const ClickablePolygon& item : _outline_store->all()) {
                const HistoryClass c = history_class_of(item);
                _history_marks.push_back(c);
                known->push_back(opaque_rgb(history_rgb(int(c))));
            }
        }
    }
    return known;
}

void Map2DView::set_mode(const QString& new_mode) {
    mode = new_mode;
    if (!_outline_store) return;
    MapOutlines& store = *_outline_store;
    const Layer layer = layer_of(mode);
    const bool ir_fill = mode == kIrMode;
    const std::vector<QRgb>* known = _known_colours();
    const std::vector<HistoryClass>* history = layer == Layer::History ? &_history_marks : nullptr;
    const int colours = look_colours(layer, ir_fill);
    if (_alike && _alike->colours == colours) {
        // The outlines not changed one by one have these colours already:
        // the others alone change, each repainting its own place.
        for (quint32 i : store.touched()) colour_outline(store.all()[i], layer, known, ir_fill, history);
    } else {
        MapOutlines::Batch batch(store);  // every outline changes: one full repaint
        MapOutlines::Alike alike(store);
        for (ClickablePolygon& item : store.all()) colour_outline(item, layer, known, ir_fill, history);
        if (_alike) _alike->colours = colours;
    }
    _coloured_by_mode = true;
}

void Map2DView::set_severity(const std::optional<SeverityRule>& rule) {
    if (severity_rule == rule) return;
    severity_rule = rule;
    _layer_colours[2].clear();
    if (_alike && _alike->colours == look_colours(Layer::Severity, false)) _alike->colours = kUnknownColours;
    if (layer_of(mode) == Layer::Severity) set_mode(mode);
}

HistoryClass Map2DView::history_class_of(const ClickablePolygon& item) const {
    if (history_classes.isEmpty()) return HistoryClass::None;
    return history_classes.value(QString::fromStdString(panel_id_text(*item.panel)), HistoryClass::None);
}

void Map2DView::set_history_classes(QHash<QString, HistoryClass> classes) {
    history_classes = std::move(classes);
    _layer_colours[3].clear();
    if (_alike && _alike->colours == look_colours(Layer::History, false)) _alike->colours = kUnknownColours;
    if (layer_of(mode) == Layer::History) set_mode(mode);
}

void Map2DView::set_defects_only(bool enabled) {
    defects_only = enabled;
    if (!_outline_store) return;
    MapOutlines& store = *_outline_store;
    if (_alike && _alike->defects_only == enabled) {
        // The outlines not changed one by one are filtered so already.
        for (quint32 i : store.touched()) store.all()[i].setVisible(!enabled || store.all()[i].defect());
        return;
    }
    MapOutlines::Batch batch(store);
    MapOutlines::Alike alike(store);
    for (ClickablePolygon& item : store.all()) item.setVisible(!enabled || item.defect());
    if (_alike) _alike->defects_only = enabled;
}

void Map2DView::set_label_visibility(bool tables, bool rows, bool panels) {
    show_table_labels = tables;
    show_row_labels = rows;
    show_panel_labels = panels;
}

void Map2DView::set_selected_panel(const QString& panel_id) {
    selected_panel_id = panel_id;
    if (_coloured_by_mode && _outline_store) {
        // Every outline has the layer's colours but the one selected before:
        // it alone takes them back (repainting only where it lies).
        if (_selected_outline) {
            const Layer layer = layer_of(mode);
            colour_outline(*_selected_outline, layer, _known_colours(), mode == kIrMode,
                           layer == Layer::History ? &_history_marks : nullptr);
        }
    } else {
        set_mode(mode);
    }
    ClickablePolygon* item = panel_items.value(panel_id);
    _selected_outline = item;
    if (!item) return;
    item->setVisible(true);
    item->setOpacity(1.0);
    item->setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 4.8, Qt::SolidLine));
    QColor fill(opaque_rgb(MAP_SELECTED_FILL_RGB));
    fill.setAlpha(95);
    item->setBrush(fill);
    item->setZValue(kHighlightZ);
}

void Map2DView::set_constant_size_labels(bool on) {
    if (on == constant_size_labels) return;
    constant_size_labels = on;
    _labels.set_constant_size(on);
    scene2d->update();
}

bool Map2DView::has_loaded() const { return _base_dir.has_value(); }

void Map2DView::reload() {
    if (!has_loaded()) return;
    if (_load_complete && _outline_store) {
        _reload_in_place(false);
        return;
    }
    const std::filesystem::path base = *_base_dir;
    const JsonPtr manifest = _manifest;
    const JsonPtr project = _project;
    load(base, manifest, project);
}

void Map2DView::reload(const QString& layer_mode, bool only_defects) {
    if (!has_loaded()) return;
    if (!_load_complete || !_outline_store) {
        reload();
        set_mode(layer_mode);
        set_defects_only(only_defects);
        return;
    }
    mode = layer_mode;
    defects_only = only_defects;
    _reload_in_place(true);
}

void Map2DView::wheelEvent(QWheelEvent* event) {
    const double factor = event->angleDelta().y() > 0 ? ZOOM_IN : ZOOM_OUT;
    scale(factor, factor);
    event->accept();
    // The map moved under a resting pointer.
    _hover(event->position(), event->buttons() != Qt::NoButton);
}

void Map2DView::_press_outlines(const QPointF& view_pos) {
    if (!_outline_store) return;
    // Every outline under the pointer, topmost first, as the scene offers an
    // ignored press to the item below; the records are taken before any
    // handler runs, so whatever a handler changes, each outline under the
    // press is reported once.
    std::vector<JsonPtr> records;
    for (ClickablePolygon* o : _outline_store->at(mapToScene(view_pos.toPoint()))) records.push_back(o->panel);
    for (const JsonPtr& record : records) emit panelClicked(record);
}

void Map2DView::mousePressEvent(QMouseEvent* event) {
    _press_outlines(event->position());
    // Nothing on the map takes the press: a left press starts the hand drag.
    QGraphicsView::mousePressEvent(event);
}

void Map2DView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click is a second press for the outlines, as for any item.
    _press_outlines(event->position());
    QGraphicsView::mouseDoubleClickEvent(event);
}

void Map2DView::mouseMoveEvent(QMouseEvent* event) {
    QGraphicsView::mouseMoveEvent(event);
    _hover(event->position(), event->buttons() != Qt::NoButton);
}

void Map2DView::mouseReleaseEvent(QMouseEvent* event) {
    QGraphicsView::mouseReleaseEvent(event);
    // The end of a drag set the open hand: look at what lies under the pointer again.
    _pointing = false;
    _hover(event->position(), event->buttons() != Qt::NoButton);
}

void Map2DView::leaveEvent(QEvent* event) {
    _leave_hover();
    QGraphicsView::leaveEvent(event);
}

void Map2DView::paintEvent(QPaintEvent* event) {
    // The outlines and labels are drawn for the rectangles of the region, not
    // for their bounding rectangle (see paint_parts.h).
    const QRegion& region = event->region();
    std::vector<PaintParts*> items;
    if (region.rectCount() > 1) {
        if (_outline_store) items.push_back(&_outline_store->paint_parts());
        for (const auto& layer : _labels.layers)
            if (layer) items.push_back(&layer->paint_parts);
    }
    if (!items.empty()) {
        const QTransform to_scene = viewportTransform().inverted();
        std::vector<QRectF> rects;
        rects.reserve(size_t(region.rectCount()));
        for (const QRect& r : region) rects.push_back(to_scene.mapRect(QRectF(r)));
        for (PaintParts* p : items) p->set_region(rects);
    }
    QGraphicsView::paintEvent(event);
    for (PaintParts* p : items) p->set_region({});
}

void Map2DView::_hover(const QPointF& view_pos, bool buttons_down) {
    if (!_outline_store) return;
    ClickablePolygon* top = _outline_store->top_at(mapToScene(view_pos.toPoint()));
    if (top != _hovered) {
        // Only the topmost outline under the pointer is hovered.
        if (_hovered) _hovered->setOpacity(kOutlineOpacity);
        _hovered = top;
        if (top) top->setOpacity(1.0);
    }
    if (buttons_down) return;  // a drag keeps its own cursor
    if (top && !_pointing) {
        viewport()->setCursor(Qt::PointingHandCursor);
        _pointing = true;
    } else if (!top && _pointing) {
        viewport()->setCursor(dragMode() == ScrollHandDrag ? Qt::OpenHandCursor : Qt::ArrowCursor);
        _pointing = false;
    }
}

void Map2DView::_leave_hover() {
    if (_hovered) _hovered->setOpacity(kOutlineOpacity);
    _hovered = nullptr;
}

}  // namespace heliodex
