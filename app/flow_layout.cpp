/*
 * Places items from left to right at their hinted sizes and starts a new line when the width runs
 * out. _arrange() does the work for both heightForWidth(), which only measures, and setGeometry(),
 * which moves the items, so the height promised and the height used follow the same rules. Empty
 * items, such as hidden widgets, take neither room nor gap.
 */
#include "flow_layout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace heliodex {

FlowLayout::FlowLayout(QWidget* parent, int spacing, int line_spacing)
    : QLayout(parent), line_spacing_(line_spacing) {
    if (spacing >= 0) setSpacing(spacing);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

int FlowLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const { return items_.value(index); }

// Ownership passes to the caller. The null for a bad index is also what ends the destructor's
// loop.
QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return _arrange(QRect(0, 0, width, 0), true); }

// The largest single item, not the sum, so the layout may shrink until each line holds one item.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) {
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // One line holding everything.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
        ++shown;
    }
    if (shown > 1) width += (shown - 1) * _item_gap();
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    _arrange(rect, false);
}

int FlowLayout::_item_gap() const {
    const int own = spacing();
    if (own >= 0) return own;
    const QWidget* parent = parentWidget();
    return parent ? parent->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, parent) : 6;
}

int FlowLayout::_arrange(const QRect& rect, bool test_only) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // A style may report a negative spacing, which would make neighbours overlap.
    const int gap = std::max(0, _item_gap());
    const int line_gap = line_spacing_ >= 0 ? line_spacing_ : gap;
    int y = area.y();
    int index = 0;
    const int n = static_cast<int>(items_.size());
    bool first_line = true;
    while (index < n) {
        // Gather one line: at least one item, then as many as fit.
        int end = index;
        int width = 0;
        int height = 0;
        for (; end < n; ++end) {
            const QLayoutItem* item = items_[end];
            if (item->isEmpty()) continue;
            const int w = item->sizeHint().width();
            const int needed = width == 0 ? w : width + gap + w;
            // With width 100 and gap 10, items of 40, 40 and 30 need 40, 90, then 130, so the
            // third starts the next line. The first item is taken even when too wide, otherwise
            // the loop would not advance.
            if (width > 0 && needed > area.width()) break;
            width = needed;
            height = std::max(height, item->sizeHint().height());
        }
        if (width == 0) break;  // only hidden items are left
        if (!first_line) y += line_gap;
        first_line = false;
        int x = area.x();
        for (int i = index; i < end; ++i) {
            QLayoutItem* item = items_[i];
            if (item->isEmpty()) continue;
            const QSize hint = item->sizeHint();
            // An item wider than the line is cut to the line, but not below its minimum: hint 150
            // in width 100 gives 120 if the minimum is 120, and 100 if it is 80.
            const int w = std::min(hint.width(), std::max(area.width(), item->minimumSize().width()));
            if (!test_only) item->setGeometry(QRect(x, y + (height - hint.height()) / 2, w, hint.height()));
            x += w + gap;
        }
        y += height;
        index = end;
    }
    const QMargins m = contentsMargins();
    // The top margin is already included, because y started at the inner area's top; only the
    // bottom one is missing.
    return y - rect.y() + m.bottom();
}

}  // namespace heliodex
