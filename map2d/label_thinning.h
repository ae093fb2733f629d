// Which labels of one layer are drawn: each in turn when it overlaps none
// drawn before it (nor any rectangle kept already). Shared by the labels that
// are part of the map and those of a constant size on screen, which differ
// in where the rectangles lie and in what is kept already.
#pragma once

#include <QRectF>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace heliodex {

// Sets shown[i] for each of the `n` labels whose rectangle rect_of(i) overlaps
// no rectangle of a label shown before it (in label order) and none of
// `kept` (when given), and clears the others. Each label is tested only
// against the rectangles already kept in the cells it touches, in a dense
// grid of cells as large as the largest rectangle (at most about four cells
// per label), so a layer of a hundred thousand labels is decided in one pass.
template <class RectOf>
void thin_labels(std::size_t n, RectOf&& rect_of, std::vector<char>& shown,
                 const std::vector<QRectF>* kept = nullptr) {
    shown.assign(n, 0);
    if (n == 0) return;
    const std::size_t m = kept ? kept->size() : 0;
    // Entries from n on are the rectangles kept already.
    auto rect_at = [&](std::size_t k) { return k < n ? rect_of(k) : (*kept)[k - n]; };
    QRectF extent;
    double cell = 0;
    for (std::size_t i = 0; i < n + m; ++i) {
        const QRectF r = rect_at(i);
        extent |= r;
        cell = std::max({cell, r.width(), r.height()});
    }
    cell = std::max(cell, 1e-9);
    // Sparse farms take larger cells to keep the grid small.
    double cols = std::ceil(extent.width() / cell) + 1, rows = std::ceil(extent.height() / cell) + 1;
    const double limit = 4.0 * double(n + m) + 64.0;
    while (std::isfinite(cell) && cols * rows > limit) {
        cell *= 2;
        cols = std::ceil(extent.width() / cell) + 1;
        rows = std::ceil(extent.height() / cell) + 1;
    }
    // Labels near the limits of the numbers (a damaged package): one cell.
    const bool usable = std::isfinite(cell) && cols * rows <= limit;
    const int nc = usable ? int(cols) : 1, nr = usable ? int(rows) : 1;
    if (!usable) cell = std::numeric_limits<double>::infinity();
    std::vector<qint32> head(std::size_t(nc) * nr, -1);
    std::vector<qint32> next;  // per entry kept: the next one in its cell
    std::vector<quint32> kept_of;
    next.reserve((n + m) * 2);
    kept_of.reserve((n + m) * 2);
    auto index = [](double v, int count) {
        if (!(v >= 0)) return 0;
        return v >= count - 1 ? count - 1 : int(v);
    };
    // The rectangles kept already first, then the labels in their order.
    for (std::size_t j = 0; j < n + m; ++j) {
        const std::size_t i = j < m ? n + j : j - m;
        const QRectF r = rect_at(i);
        const int c0 = index((r.left() - extent.left()) / cell, nc);
        const int c1 = index((r.right() - extent.left()) / cell, nc);
        const int r0 = index((r.top() - extent.top()) / cell, nr);
        const int r1 = index((r.bottom() - extent.top()) / cell, nr);
        bool free = true;
        for (int y = r0; y <= r1 && free && i < n; ++y) {
            for (int x = c0; x <= c1 && free; ++x) {
                for (qint32 k = head[std::size_t(y) * nc + x]; k >= 0; k = next[std::size_t(k)]) {
                    if (rect_at(kept_of[std::size_t(k)]).intersects(r)) {
                        free = false;
                        break;
                    }
                }
            }
        }
        if (!free) continue;
        if (i < n) shown[i] = 1;
        for (int y = r0; y <= r1; ++y) {
            for (int x = c0; x <= c1; ++x) {
                qint32& h = head[std::size_t(y) * nc + x];
                next.push_back(h);
                kept_of.push_back(quint32(i));
                h = qint32(next.size() - 1);
            }
        }
    }
}

}  // namespace heliodex
