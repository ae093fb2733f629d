// The 2D map of the farm: map image, one clickable outline per panel, labels.
#pragma once

#include "json.h"

#include <QGraphicsView>
#include <QString>

#include <filesystem>

namespace heliodex {

class Map2DView : public QGraphicsView {
    Q_OBJECT
public:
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

signals:
    void panelClicked(heliodex::JsonPtr panel);
};

}  // namespace heliodex
