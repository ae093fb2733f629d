// The notice of a package without a 3D model: the page then shows only the
// panel overlays, and says so rather than leaving them in an empty scene.
#include "model3d_view.h"

#include "vtk_gl_widget.h"

#include <QLabel>

#include <algorithm>

namespace heliodex {

QString Model3DView::no_model_text() {
    return QString::fromUtf8("Pakiet nie zawiera modelu 3D — widoczne są tylko obrysy paneli.");
}

void Model3DView::_show_no_model_notice() {
    if (!vtk_widget) return;
    if (!no_model_notice) {
        no_model_notice = new QLabel(no_model_text(), vtk_widget);
        no_model_notice->setObjectName("noModelNotice");
        no_model_notice->setTextFormat(Qt::PlainText);
        no_model_notice->setWordWrap(true);
        // A click on it still turns the camera or picks a panel below.
        no_model_notice->setAttribute(Qt::WA_TransparentForMouseEvents);
        no_model_notice->setStyleSheet(
            "QLabel {background: rgba(10, 20, 29, 225);color: #f0f0f0;border: 1px solid #8a96a3;border-radius: "
            "7px;padding: 8px 10px;font-size: 13px;}");
    }
    _position_no_model_notice();
    no_model_notice->show();
}

void Model3DView::_position_no_model_notice() {
    if (!no_model_notice || !vtk_widget) return;
    no_model_notice->ensurePolished();
    // One line where the picture is wide enough; wrapped where it is not.
    no_model_notice->setWordWrap(false);
    no_model_notice->setMinimumWidth(0);
    no_model_notice->setMaximumWidth(QWIDGETSIZE_MAX);
    const int natural = no_model_notice->sizeHint().width();
    no_model_notice->setWordWrap(true);
    const int room = std::max(160, vtk_widget->width() - 28);
    no_model_notice->setFixedWidth(std::min(natural, room));
    no_model_notice->adjustSize();
    // Top left; below the selected panel's label when that would cover it.
    QRect where(QPoint(14, 14), no_model_notice->size());
    if (info_overlay && !info_overlay->isHidden() && where.intersects(info_overlay->geometry().adjusted(-4, -4, 4, 4))) {
        where.moveTop(info_overlay->geometry().bottom() + 10);
    }
    no_model_notice->move(where.topLeft());
    no_model_notice->raise();
}

void Model3DView::_hide_no_model_notice() {
    if (no_model_notice) no_model_notice->hide();
}

}  // namespace heliodex
