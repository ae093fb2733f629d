#include "empty_filter_notice.h"

#include "defect_search_bar.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace heliodex {

EmptyFilterNotice::EmptyFilterNotice(QListWidget* list, DefectSearchBar* bar)
    : QWidget(list->viewport()), list_(list), bar_(bar) {
    setObjectName("emptyFilterNotice");
    auto* layout = new QVBoxLayout(this);
    // Compact: at the window's smallest size the list shows about three lines.
    layout->setContentsMargins(6, 6, 6, 4);
    layout->setSpacing(6);
    message = new QLabel(QStringLiteral("Brak usterek spełniających warunki."), this);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignHCenter);
    message->setStyleSheet("color:#c3cfd9;font-size:12px;background:transparent;border:none;");
    clear = new QPushButton(QStringLiteral("Wyczyść filtry"), this);
    clear->setObjectName("clearDefectFilters");
    clear->setStyleSheet("QPushButton#clearDefectFilters{padding:3px 12px;}");
    clear->setToolTip(QStringLiteral("Pokaż wszystkie usterki: wyczyść wyszukiwanie i filtry"));
    layout->addWidget(message);
    layout->addWidget(clear, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    hide();

    list_->viewport()->installEventFilter(this);
    connect(bar_, &DefectSearchBar::filtered, this, &EmptyFilterNotice::_follow);
    // A list filled anew shows every entry: the search and the filters start
    // clear, which is what the refresh of the bar gives.
    connect(clear, &QPushButton::clicked, this, [this] {
        bar_->refresh();
        bar_->search->setFocus(Qt::OtherFocusReason);
    });
}

void EmptyFilterNotice::_follow(int shown, int total) {
    // An empty report is no filter result: its list stays as it is.
    const bool show = shown == 0 && total > 0;
    if (show) setGeometry(list_->viewport()->rect());
    setVisible(show);
    if (show) raise();
}

bool EmptyFilterNotice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::Resize) setGeometry(list_->viewport()->rect());
    return QWidget::eventFilter(watched, event);
}

}  // namespace heliodex
