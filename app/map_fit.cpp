/*
 * One flag, keep_, decides whether the 2D map follows its pane. fit() and a changed scene
 * rectangle set it; the event filter clears it on a wheel turn, a drag or a scrolling key. While
 * it is set, a resize or show queues a refit.
 */
#include "map_fit.h"

#include "map2d_view.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace heliodex {

MapFit::MapFit(Map2DView* map) : QObject(map), map_(map) {
    map_->installEventFilter(this);
    // The viewport needs the filter as well: a scroll area's mouse and wheel events arrive there,
    // and its size is the one that matters.
    map_->viewport()->installEventFilter(this);
    // A map drawn anew is fitted by the view itself.
    connect(map_->scene(), &QGraphicsScene::sceneRectChanged, this, [this] { keep_ = true; });
}

void MapFit::fit() {
    keep_ = true;
    const QRectF rect = map_->sceneRect();
    if (rect.width() > 0 && rect.height() > 0) map_->fitInView(rect, Qt::KeepAspectRatio);
}

void MapFit::_refit_later() {
    // The view re-centres itself after a resize; fit once it has.
    if (refit_queued_) return;
    // Several resizes before the event loop runs again share one fit.
    refit_queued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refit_queued_ = false;
            // Checked again, as the user may have moved the map since the call was queued.
            if (keep_ && map_->isVisible()) fit();
        },
        Qt::QueuedConnection);
}

bool MapFit::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == map_->viewport() && keep_) _refit_later();
        break;
    case QEvent::Show:
        if (watched == map_ && keep_) _refit_later();
        break;
    case QEvent::Wheel:
        keep_ = false;
        break;
    case QEvent::MouseButtonPress:
        pressed_ = true;
        press_pos_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        break;
    case QEvent::MouseButtonRelease:
        pressed_ = false;
        break;
    case QEvent::MouseMove: {
        // A press that moves past the drag distance drags the map.
        const auto* move = static_cast<QMouseEvent*>(event);
        // Manhattan length adds both axes: 6 right and 5 down make 11, which passes a drag
        // distance of 10.
        if (pressed_ && move->buttons() != Qt::NoButton &&
            (move->position().toPoint() - press_pos_).manhattanLength() >= QApplication::startDragDistance()) {
            keep_ = false;
        }
        break;
    }
    case QEvent::KeyPress:
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            keep_ = false;
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    // The filter just observes; false lets the view handle the event as usual.
    return false;
}

}  // namespace heliodex
