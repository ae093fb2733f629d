// The controls above the views: view, layer, filter, labels, fit, 3D camera.
#include "main_window.h"

#include "map2d_view.h"
#include "model3d_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QStackedWidget>

namespace heliodex {

void MainWindow::change_view(const QString& value) {
    const bool show_3d = value != QStringLiteral("Mapa 2D") && value != QStringLiteral("2D");
    stack->setCurrentIndex(show_3d ? 1 : 0);
    reset3d_btn->setVisible(show_3d);
    focus3d_btn->setVisible(show_3d);
    fit_current_view();
}

void MainWindow::change_layer_mode(const QString& value) {
    map2d->set_mode(value);
    // The 3D view has no outline-only layer: it shows priorities instead.
    model3d->set_mode(value == QStringLiteral("IR + obrysy") ? QStringLiteral("P0–P4") : value);
}

void MainWindow::change_defect_filter(int state) {
    const bool on = state == Qt::Checked;
    map2d->set_defects_only(on);
    model3d->set_defects_only(on);
}

void MainWindow::change_label_visibility(int) {
    map2d->set_label_visibility(labels_tables->isChecked(), labels_rows->isChecked(), labels_panels->isChecked());
    if (!map2d->has_loaded()) return;
    try {
        map2d->reload();
        map2d->set_mode(layer_mode->currentText());
        map2d->set_defects_only(defects_only->isChecked());
    } catch (...) {
        // The map keeps whatever the interrupted rebuild drew.
    }
}

void MainWindow::fit_current_view() {
    if (stack->currentWidget() == map2d) {
        const QRectF rect = map2d->sceneRect();
        if (rect.width() > 0 && rect.height() > 0) map2d->fitInView(rect, Qt::KeepAspectRatio);
    } else {
        model3d->fit_model();
    }
}

void MainWindow::reset_3d_view() { model3d->reset_view(); }

void MainWindow::focus_selected_panel_3d() { model3d->focus_selected_panel(); }

}  // namespace heliodex
