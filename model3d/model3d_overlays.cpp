// When the panel overlays of the 3D view are rebuilt, and what the page does
// when it is shown. The overlays themselves are made by the VTK part
// (model3d_vtk_overlays.cpp).
#include "model3d_view.h"

#include <QLabel>
#include <QLayout>
#include <QShowEvent>

namespace heliodex {

void Model3DView::_refresh_overlays() {
    if (!renderer) return;
    if (!isVisible()) {
        overlays_stale_ = true;  // rebuilt when the page is shown
        return;
    }
    _rebuild_panel_overlays();
}

void Model3DView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    complete_3d_support();
    if (unadopted_widget_.widget) {
        QWidget* adopted = unadopted_widget_.widget;
        layout()->addWidget(adopted);
        unadopted_widget_.widget = nullptr;
        // Shown and given its size now, not at the next turn of the event
        // loop: the selection's label below is placed from its width.
        adopted->show();
        layout()->activate();
    }
    if (renderer && markers_stale_) _place_selection_markers();
    if (info_overlay && !info_overlay->isHidden()) _position_info_overlay();
    if (no_model_notice && !no_model_notice->isHidden()) _position_no_model_notice();
    if (renderer && overlays_stale_) _rebuild_panel_overlays();
}

}  // namespace heliodex
