/*
 * Stacks two sections in a vertical splitter and folds the upper one when the height can't hold
 * both. The folded state is the splitter's own, a size of 0 for section 0; folded_for_room_ adds
 * that share() did it, since a drag doesn't set the flag. set_sections comes first, because it
 * stores the list that keep_defect_rows reads. After that, resize events lead to share(), and
 * style or font changes of the list lead to keep_defect_rows().
 */
#include "library_split.h"

#include <QEvent>
#include <QListWidget>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace heliodex {

namespace {

// The least height of a part, as the splitter reckons it.
int least_height(const QWidget* w) {
    // A widget with neither a layout nor a hint of its own gives an invalid hint, which counts as
    // 0.
    const QSize hint = w->minimumSizeHint();
    return std::max(w->minimumHeight(), hint.isValid() ? hint.height() : 0);
}

// The handle between the library and the defects: a short grip in its
// middle, brighter under the pointer, so that it reads as something to drag.
class GripHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(underMouse() ? QColor(0x56, 0x6b, 0x7c) : QColor(0x34, 0x47, 0x58));
        p.drawRoundedRect(QRectF(width() / 2.0 - 22, height() / 2.0 - 1.5, 44, 3), 1.5, 1.5);
    }
    bool event(QEvent* e) override {
        // The colour is picked while painting, so entering or leaving has to ask for a repaint.
        if (e->type() == QEvent::Enter || e->type() == QEvent::Leave) update();
        return QSplitterHandle::event(e);
    }
};

}  // namespace

QSplitterHandle* LibrarySplit::createHandle() { return new GripHandle(orientation(), this); }

LibrarySplit::LibrarySplit(QWidget* parent) : QSplitter(Qt::Vertical, parent) { setObjectName("librarySplit"); }

void LibrarySplit::set_sections(QWidget* library, QWidget* defects, QListWidget* defect_list) {
    defect_list_ = defect_list;
    addWidget(library);
    addWidget(defects);
    // The library may fold away; the defects never.
    setCollapsible(0, true);
    setCollapsible(1, false);
    // A taller window gives its height to the defects.
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
    setHandleWidth(7);
    // Handle 0 stays hidden in a QSplitter; handle 1 is the one between the two sections.
    handle(1)->setToolTip(QStringLiteral("Przeciągnij, aby zmienić miejsce biblioteki i listy usterek"));
    defect_list_->installEventFilter(this);
    // The filter sees only later changes, so the first minimum is set here.
    keep_defect_rows();
}

bool LibrarySplit::library_folded() const { return sizes().value(0) == 0; }

int LibrarySplit::one_line_row_height(const QListWidget& list) {
    QStyleOptionViewItem option;
    option.initFrom(list.viewport());
    option.font = list.font();
    option.fontMetrics = list.fontMetrics();
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("Ag");
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.widget = &list;
    // Spacing lies on both sides of a row: a styled height of 20 with spacing 2 gives 24.
    return list.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &list).height() + 2 * list.spacing();
}

void LibrarySplit::keep_defect_rows() {
    defect_list_->ensurePolished();
    const int rows = DEFECT_ROWS * one_line_row_height(*defect_list_) + 2 * defect_list_->frameWidth();
    if (defect_list_->minimumHeight() != rows) defect_list_->setMinimumHeight(rows);
}

QSize LibrarySplit::minimumSizeHint() const {
    QSize s = QSplitter::minimumSizeHint();
    const QWidget* library = widget(0);
    // The base sum includes a folded section but not a hidden one, hence the test. A sum of 500
    // with a library of 300 gives 200.
    if (library && !library->isHidden()) s.setHeight(std::max(0, s.height() - least_height(library)));
    return s;
}

bool LibrarySplit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == defect_list_ && (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange ||
                                    event->type() == QEvent::Polish)) {
        keep_defect_rows();
    }
    return QSplitter::eventFilter(watched, event);
}

void LibrarySplit::resizeEvent(QResizeEvent* event) {
    // The base class lays the sections out first, so that sizes() in share() tells the new
    // heights.
    QSplitter::resizeEvent(event);
    share();
}

void LibrarySplit::share() {
    QWidget* library = widget(0);
    QWidget* defects = widget(1);
    if (!library || !defects) return;
    const int room = height() - handleWidth();
    const int need_library = least_height(library);
    const int need_defects = least_height(defects);
    const QList<int> now = sizes();
    if (now.value(0) > 0 && room < need_library + need_defects) {
        setSizes({0, room});
        folded_for_room_ = true;
    } else if (now.value(0) == 0 && folded_for_room_) {
        // Unfolding waits for the preferred height. With needs of 250 and 200 and a preferred 300,
        // the library folds below 450 and returns from 500, so it can't flip to and fro at one
        // height.
        const int wanted = std::max(need_library, library->sizeHint().height());
        if (room >= wanted + need_defects) {
            setSizes({wanted, room - wanted});
            folded_for_room_ = false;
        }
    }
}

}  // namespace heliodex
