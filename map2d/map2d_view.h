// The 2D map of the farm: map image, one clickable outline per panel, labels.
#pragma once

#include "clickable_polygon.h"
#include "json.h"

#include <QGraphicsView>
#include <QHash>
#include <QString>

#include <filesystem>
#include <optional>
#include <vector>

class QGraphicsPixmapItem;
class QGraphicsScene;
class QImage;

namespace heliodex {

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

    explicit Map2DView(QWidget* parent = nullptr);

    void load(const std::filesystem::path& base_dir, const JsonPtr& manifest, const JsonPtr& project);
    void set_mode(const QString& mode);
    void set_defects_only(bool enabled);
    void set_label_visibility(bool tables = true, bool rows = true, bool panels = true);
    void set_selected_panel(const QString& panel_id);
    // True once `load` has stored its inputs (the map can then be rebuilt).
    bool has_loaded() const;
    // Rebuilds the map from the inputs of the last `load`.
    void reload();

    // Loads a map image with the raised allocation limit; a null image when
    // the file is missing, unreadable or declares a size beyond the limit.
    static QImage read_map_image(const std::filesystem::path& file);

    QGraphicsScene* scene2d = nullptr;
    std::vector<JsonPtr> _panels;  // the records of the project's `panels`, in order
    QGraphicsPixmapItem* _pixmap_item = nullptr;
    QString mode = QStringLiteral("IR + obrysy");
    bool defects_only = false;
    bool show_table_labels = true;
    bool show_row_labels = true;
    bool show_panel_labels = true;
    std::optional<QString> selected_panel_id;
    QHash<QString, ClickablePolygon*> panel_items;
    std::optional<std::filesystem::path> _base_dir;
    JsonPtr _manifest;
    JsonPtr _project;

signals:
    void panelClicked(heliodex::JsonPtr panel);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void _load_image(const JsonValue* maps);
    QRectF _add_outlines();  // returns the scene rectangle of the outlines
    // Every outline of the scene in load order, replaced duplicates included.
    std::vector<ClickablePolygon*> _outlines;
};

}  // namespace heliodex
