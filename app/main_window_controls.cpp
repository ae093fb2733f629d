// The controls above the views: view, layer, filter, labels, fit, 3D camera.
#include "main_window.h"

#include "map2d_view.h"
#include "map_fit.h"
#include "model3d_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace heliodex {

void MainWindow::change_view(const QString& value) {
    const bool show_3d = value != QStringLiteral("Mapa 2D") && value != QStringLiteral("2D");
    stack->setCurrentIndex(show_3d ? 1 : 0);
    reset3d_btn->setVisible(show_3d);
    focus3d_btn->setVisible(show_3d);
    fit_current_view();
    // The pane takes its new shape only when the layout has run (the camera
    // buttons may add or remove a line of controls): fit again then. The map
    // keeps itself fitted when its pane changes size.
    if (show_3d) {
        QTimer::singleShot(0, model3d, [this] {
            if (stack->currentWidget() == model3d) model3d->fit_model();
        });
    }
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
        // The reload, the layer mode and the filter in one: the outlines keep
        // the layer's colours and the filter they have (a label layer changes
        // neither) instead of passing through their first state.
        map2d->reload(layer_mode->currentText(), defects_only->isChecked());
        map_fit->loaded();
    } catch (...) {
        // The map keeps whatever the interrupted rebuild drew.
    }
}

void MainWindow::fit_current_view() {
    if (stack->currentWidget() == map2d) {
        map_fit->fit();
    } else {
        model3d->fit_model();
    }
}

void MainWindow::reset_3d_view() { model3d->reset_view(); }

void MainWindow::focus_selected_panel_3d() { model3d->focus_selected_panel(); }

}  // namespace heliodex
