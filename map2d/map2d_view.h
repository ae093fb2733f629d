// The 2D map of the farm: map image, one clickable outline per panel, labels.
#pragma once

#include "clickable_polygon.h"
#include "history_class.h"
#include "json.h"
#include "map_labels.h"
#include "panel_items.h"
#include "severity_qt.h"

#include <QGraphicsView>
#include <QHash>
#include <QString>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QGraphicsPixmapItem;
class QGraphicsScene;
class QImage;

namespace heliodex {

class MapOutlines;

class Map2DView : public QGraphicsView {
    Q_OBJECT
public:
    // Zoom steps of the wheel.
    static constexpr double ZOOM_IN = 1.18;
    static constexpr double ZOOM_OUT = 0.8474576271186441;  // 1 / 1.18
    // The largest map image decoded, in megabytes of decoded pixels. Qt's own
    // default (256 MB) stops at about 8,000 x 8,000 pixels, which real
    // orthomosaics exceed; 2048 MB takes a 16,000 x 16,000 RGBA image (1 GB)
    // with room to spare and still refuses files that declare absurd sizes.
    static constexpr int MAP_IMAGE_LIMIT_MB = 2048;

    // The longest side of a map image as held in memory: larger images are
    // decoded straight to this size and drawn scaled back to image units
    // (the scene keeps one unit per image pixel). About twice a large screen:
    // a fitted farm shows no more, and zoomed in the outlines matter more
    // than the last detail of the photograph.
    static constexpr int MAP_IMAGE_MAX_SIDE = 4096;

    explicit Map2DView(QWidget* parent = nullptr);
    ~Map2DView() override;

    void load(const std::filesystem::path& base_dir, const JsonPtr& manifest, const JsonPtr& project);
    void set_mode(const QString& mode);
    // The severity rule of the open report, for the layer "Klasa ΔTn" (the
    // other layers ignore it); that layer is re-coloured when it changes.
    void set_severity(const std::optional<SeverityRule>& rule);
    // The classes of the layer "Historia" by panel id (a panel not named
    // has none); that layer is re-coloured when they change.
    void set_history_classes(QHash<QString, HistoryClass> classes);
    void set_defects_only(bool enabled);
    void set_label_visibility(bool tables = true, bool rows = true, bool panels = true);
    void set_selected_panel(const QString& panel_id);
    // Draws the table, row and column labels at a constant size on screen,
    // thinned where they would overlap at the current zoom (true), or as
    // part of the map, growing with the zoom (false, the default). Takes
    // effect at once, without a reload, and holds for later loads.
    void set_constant_size_labels(bool on);
    // True once `load` has stored its inputs (the map can then be rebuilt).
    bool has_loaded() const;
    // Rebuilds the map from the inputs of the last `load`.
    void reload();
    // What reload() followed by set_mode(layer_mode) and
    // set_defects_only(only_defects) gives. The outlines do not pass through
    // their first colours: when they already have that layer and filter (a
    // label tick box changes neither), only those changed one by one since
    // (the selection, the hover) are given them back.
    void reload(const QString& layer_mode, bool only_defects);

    // Loads a map image with the raised allocation limit; a null image when
    // the file is missing, unreadable or declares a size beyond the limit.
    static QImage read_map_image(const std::filesystem::path& file);
    // The same, decoded at most `max_side` pixels on its longest side (the
    // aspect kept); `full_size` receives the image's own size.
    static QImage read_map_image(const std::filesystem::path& file, int max_side, QSize* full_size);

    // Every outline of the scene in load order, replaced duplicates included.
    std::vector<ClickablePolygon*> outlines() const;
    // The defect test of each record of `_panels` as the last load took it
    // for the outlines: 1 defective, 0 not, -1 for a panel without outline.
    const std::vector<signed char>& defect_flags() const { return _defect_flags; }
    // The labels of one layer as drawn at the last load, in drawing order.
    std::vector<MapLabel> labels(LabelLayer layer) const;
    // The label layers of the last load (for tests and benchmarks).
    const MapLabelSet& label_set() const { return _labels; }

    QGraphicsScene* scene2d = nullptr;
    std::vector<JsonPtr> _panels;  // the records of the project's `panels`, in order
    std::vector<signed char> _defect_flags;  // see defect_flags(), one for each of `_panels`
    QGraphicsPixmapItem* _pixmap_item = nullptr;
    QString mode = QStringLiteral("IR + obrysy");
    bool defects_only = false;
    bool show_table_labels = true;
    bool show_row_labels = true;
    bool show_panel_labels = true;
    bool constant_size_labels = false;  // see set_constant_size_labels
    std::optional<QString> selected_panel_id;
    std::optional<SeverityRule> severity_rule;
    QHash<QString, HistoryClass> history_classes;
    PanelItems panel_items;
    std::optional<std::filesystem::path> _base_dir;
    JsonPtr _manifest;
    JsonPtr _project;

signals:
    void panelClicked(heliodex::JsonPtr panel);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _load_image(const JsonValue* maps);
    // Returns the scene rectangle of the outlines; each panel whose outline
    // was read whole goes to `grouper` for the labels.
    QRectF _add_outlines(LabelGrouper& grouper);
    // Emits panelClicked for every outline under the press, topmost first.
    void _press_outlines(const QPointF& view_pos);
    // Gives the outline under the pointer the hover opacity, and the pointer
    // its shape.
    void _hover(const QPointF& view_pos, bool buttons_down);
    void _leave_hover();
    // reload() after a load that ran to its end; `in_layer`: the outlines
    // end in the colours of `mode` under the filter `defects_only`, not in
    // their first state.
    void _reload_in_place(bool in_layer);
    // What every outline has that the store has not noted as changed one by
    // one since (MapOutlines::touched): its colours (those it was added
    // with, or of a layer), the first opacity and z value, and the filter.
    struct OutlineLook {
        int colours = 0;  // see look_colours in the source
        bool defects_only = false;
        bool operator==(const OutlineLook&) const = default;
    };
    // Gives the outlines `look` (a layer's colours are those of `mode`): only those noted as changed when the
    // others have it already, else all of them.
    void _settle_outlines(const OutlineLook& look);
    std::optional<OutlineLook> _alike;  // none while it is not known (a load cut short)
    // Deletes the label layers kept while their tick box is off.
    void _drop_unticked_labels();
    // The colours of the current layer by outline, where they are worked
    // out from the records (nullptr for the layers that need no records).
    std::vector<QRgb>* _known_colours();
    bool _load_complete = false;
    // The label groups of the last load, and whether they hold the columns.
    std::unique_ptr<LabelGroups> _label_groups;
    bool _groups_have_columns = false;
    HistoryClass history_class_of(const ClickablePolygon& item) const;
    // Each outline's colour in the service, the temperature, the class and
    // the history layer, once used.
    std::array<std::vector<QRgb>, 4> _layer_colours;
    std::vector<HistoryClass> _history_marks;  // each outline's, beside its history colour
    QRectF _image_bounds;  // of the map image or the missing-map message
    std::unique_ptr<MapOutlines> _outline_store;
    ClickablePolygon* _hovered = nullptr;
    // The outline highlighted by set_selected_panel, and whether every other
    // outline has the colours of the current layer (a selection then
    // re-colours the outline selected before alone).
    ClickablePolygon* _selected_outline = nullptr;
    bool _coloured_by_mode = false;
    bool _pointing = false;  // the viewport shows the pointing hand
    MapLabelSet _labels;
    // Label layers drawn since the last load whose tick box is off: their
    // items are out of the scene (they draw and cost nothing) and come back
    // as they are when the box is ticked again.
    MapLabelSet _unticked_labels;
};

}  // namespace heliodex
