// The 3D model of the farm with panel overlays, picking and markers.
#pragma once

#include "json.h"

#include <QString>
#include <QWidget>

#include <filesystem>
#include <optional>

namespace heliodex {

// Settled once at start-up, before the first view is built (see model3d_support.h).
extern bool VTK_AVAILABLE;

class Model3DView : public QWidget {
    Q_OBJECT
public:
    explicit Model3DView(QWidget* parent = nullptr);

    void load(const JsonPtr& project, const std::optional<std::filesystem::path>& base_dir, const JsonPtr& manifest);
    void reset_view();
    void fit_model();
    void focus_selected_panel();
    void render();
    void set_mode(const QString& mode);
    void set_defects_only(bool enabled);
    void set_selected_panel(const QString& panel_id);

signals:
    void panelClicked(heliodex::JsonPtr panel);
};

}  // namespace heliodex
