#include "elided_label.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace heliodex {

QString ElidedLabel::shown_text() const {
    // A line break would start a second line the label has no room for.
    QString line = text();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return fontMetrics().elidedText(line, Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::sync_tooltip() {
    const QString wanted = elided() ? text() : QString();
    if (toolTip() != wanted) setToolTip(wanted);
}

bool ElidedLabel::event(QEvent* event) {
    // The text may have changed since the last paint.
    if (event->type() == QEvent::ToolTip) sync_tooltip();
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    sync_tooltip();
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown_text(), foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    sync_tooltip();
}

}  // namespace heliodex
