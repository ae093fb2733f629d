#include "map2d_view.h"

#include "errors.h"
#include "map_geometry.h"
#include "map_labels.h"
#include "panel_rules.h"
#include "paths.h"

#include <QBrush>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QImageReader>
#include <QPen>
#include <QPixmap>
#include <QWheelEvent>

#include <algorithm>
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

enum class Layer { Ir, Priority, Defects, Service, Thermal };

Layer layer_of(const QString& mode) {
    if (mode == QStringLiteral("P0–P4")) return Layer::Priority;
    if (mode == QStringLiteral("Defekty")) return Layer::Defects;
    if (mode == QStringLiteral("Serwis")) return Layer::Service;
    if (mode == QStringLiteral("Termika")) return Layer::Thermal;
    return Layer::Ir;  // kIrMode and any other text
}

QRgb hex_rgb(std::string_view hex) { return QColor::fromString(QLatin1StringView(hex.data(), hex.size())).rgb(); }

QRgb priority_rgb(const JsonValue& panel) {
    // priority_color gives one of six constant texts; parse each once.
    static std::unordered_map<const char*, QRgb> parsed;
    const std::string_view c = priority_color(member(panel, "priority"));
    auto it = parsed.find(c.data());
    if (it == parsed.end()) it = parsed.emplace(c.data(), hex_rgb(c)).first;
    return it->second;
}

QRgb service_rgb(const JsonValue& panel) {
    const QString status = QString::fromStdString(text_or(member(panel, "service_status"), "")).toUpper();
    if (status == QLatin1String("SPRAWNY") || status == QLatin1String("NAPRAWIONY") ||
        status == QLatin1String("WYMIENIONY")) {
        return qRgb(0x3F, 0x9B, 0x64);
    }
    return qRgb(0xE4, 0x83, 0x28);
}

QRgb thermal_rgb(const JsonValue& panel) {
    const JsonValue* temp = member(panel, "temperature");
    const auto t = temp && temp->IsObject() ? numeric_reading(member(temp, "max_c")) : std::nullopt;
    if (!t || std::isnan(*t)) return qRgb(0x74, 0x80, 0x8C);
    const double n = std::clamp((*t - 20.0) / 60.0, 0.0, 1.0);
    const int red = static_cast<int>(70.0 + 185.0 * n);    // truncated toward zero
    const int green = static_cast<int>(150.0 - 105.0 * n);
    return qRgb(red, green, 45);
}

QRgb layer_rgb(Layer layer, const JsonValue& panel, bool defect) {
    switch (layer) {
    case Layer::Priority: return priority_rgb(panel);
    case Layer::Defects: return defect ? priority_rgb(panel) : qRgb(0x3D, 0x86, 0x58);
    case Layer::Service: return service_rgb(panel);
    case Layer::Thermal: return thermal_rgb(panel);
    case Layer::Ir: break;
    }
    return qRgb(0x14, 0xD5, 0x6E);
}

// Pens and brushes shared by all outlines of one colour: equal pens share
// their data, and a pen equal to the current one is not set again.
class PaintCache {
public:
    const QPen& pen(QRgb rgb, bool defect) {
        const quint64 key = (quint64(rgb) << 1) | (defect ? 1 : 0);
        auto it = pens_.find(key);
        if (it == pens_.end()) {
            QPen p(QColor::fromRgb(rgb), defect ? kDefectPenWidth : kSoundPenWidth, Qt::SolidLine);
            it = pens_.emplace(key, p).first;
        }
        return it->second;
    }
    const QBrush& brush(QRgb rgb, int alpha) {
        const QRgb key = (rgb & 0x00FFFFFFu) | (QRgb(alpha) << 24);
        auto it = brushes_.find(key);
        if (it == brushes_.end()) {
            QColor c = QColor::fromRgb(rgb);
            c.setAlpha(alpha);
            it = brushes_.emplace(key, QBrush(c)).first;
        }
        return it->second;
    }

private:
    std::unordered_map<quint64, QPen> pens_;
    std::unordered_map<QRgb, QBrush> brushes_;
};

PaintCache& paint_cache() {
    static PaintCache cache;
    return cache;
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
}

QImage Map2DView::read_map_image(const std::filesystem::path& file) {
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
    }
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}

void Map2DView::load(const std::filesystem::path& base_dir, const JsonPtr& manifest, const JsonPtr& project) {
    // 1. The inputs, kept for reload(). Copies first: reload() passes our own fields.
    const std::filesystem::path base = base_dir;
    _manifest = is_empty(manifest) ? JsonPtr(make_empty_object()) : manifest;
    _project = is_empty(project) ? JsonPtr(make_empty_object()) : project;
    _base_dir = base;

    // 2. A fresh scene. Items still waiting for their first polish are looked
    // up one by one in the scene's pending list when deleted, which makes
    // clearing a large map quadratic: polish them first.
    QMetaObject::invokeMethod(scene2d, "_q_polishItems");
    scene2d->clear();
    // Repaint everything once instead of tracking each added item.
    scene2d->update();
    panel_items.clear();
    _outlines.clear();
    _panels.clear();
    _pixmap_item = nullptr;
    _panels = project_panels(_project);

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

    // 5. Outlines.
    bounds |= _add_outlines();

    // 6. Labels.
    const LabelGroups groups = group_map_labels(_panels, show_panel_labels);
    bounds |= add_map_labels(*scene2d, groups, show_table_labels, show_row_labels, show_panel_labels);

    // 7. Everything in view, with room for the labels above the top row.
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
    QImage image = read_map_image(*file);
    if (image.isNull()) return;
    auto* item = new QGraphicsPixmapItem(QPixmap::fromImage(std::move(image)));
    // The image takes no presses, and its outline is its rectangle: a mask
    // built from the alpha channel of a large orthomosaic would cost seconds.
    item->setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
    item->setTransformationMode(Qt::SmoothTransformation);
    item->setAcceptedMouseButtons(Qt::NoButton);
    item->setZValue(0);
    scene2d->addItem(item);
    _pixmap_item = item;
}

QRectF Map2DView::_add_outlines() {
    QRectF bounds;
    PaintCache& cache = paint_cache();
    auto emit_clicked = [this](const JsonPtr& panel) { emit panelClicked(panel); };
    QPolygonF points;
    for (const JsonPtr& panel : _panels) {
        const JsonValue* coords = polygon_entries(*panel);
        if (!coords || coords->Size() < 3) continue;
        points.clear();
        for (const auto& entry : coords->GetArray()) {
            if (auto p = read_map_point(entry)) points.append(*p);
        }
        if (points.size() < 3) continue;
        auto* item = new ClickablePolygon(points, panel, emit_clicked);
        const QRgb c = priority_rgb(*panel);
        item->setBrush(cache.brush(c, 90));
        item->setPen(cache.pen(c, is_defect(*panel)));
        item->setOpacity(kOutlineOpacity);
        item->setZValue(kOutlineZ);
        scene2d->addItem(item);
        _outlines.push_back(item);
        panel_items.insert(QString::fromStdString(panel_id_text(*panel)), item);
        bounds |= item->sceneBoundingRect();
    }
    return bounds;
}

void Map2DView::set_mode(const QString& new_mode) {
    mode = new_mode;
    const Layer layer = layer_of(mode);
    const bool ir_fill = mode == kIrMode;
    PaintCache& cache = paint_cache();
    scene2d->update();  // every outline changes: one full repaint
    for (ClickablePolygon* item : _outlines) {
        const JsonValue& panel = *item->panel;
        const bool defect = is_defect(panel);
        const QRgb c = layer_rgb(layer, panel, defect);
        // Only the IR mode itself is see-through; an unknown mode takes the IR
        // colour but the alpha of the other layers.
        const int alpha = ir_fill ? 15 : (defect ? 95 : 38);
        item->setPen(cache.pen(c, defect));
        item->setBrush(cache.brush(c, alpha));
    }
}

void Map2DView::set_defects_only(bool enabled) {
    defects_only = enabled;
    scene2d->update();
    for (ClickablePolygon* item : _outlines) item->setVisible(!enabled || is_defect(*item->panel));
}

void Map2DView::set_label_visibility(bool tables, bool rows, bool panels) {
    show_table_labels = tables;
    show_row_labels = rows;
    show_panel_labels = panels;
}

void Map2DView::set_selected_panel(const QString& panel_id) {
    selected_panel_id = panel_id;
    set_mode(mode);
    auto it = panel_items.constFind(panel_id);
    if (it == panel_items.constEnd()) return;
    ClickablePolygon* item = *it;
    item->setVisible(true);
    item->setOpacity(1.0);
    item->setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 4.8, Qt::SolidLine));
    item->setBrush(QColor(0xFF, 0x9D, 0x2E, 95));
    item->setZValue(kHighlightZ);
}

bool Map2DView::has_loaded() const { return _base_dir.has_value(); }

void Map2DView::reload() {
    if (!has_loaded()) return;
    const std::filesystem::path base = *_base_dir;
    const JsonPtr manifest = _manifest;
    const JsonPtr project = _project;
    load(base, manifest, project);
}

void Map2DView::wheelEvent(QWheelEvent* event) {
    const double factor = event->angleDelta().y() > 0 ? ZOOM_IN : ZOOM_OUT;
    scale(factor, factor);
    event->accept();
}

}  // namespace heliodex
