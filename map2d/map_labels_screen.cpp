// Map labels of a constant size on screen: the same labels, thinned and
// drawn by their anchors' places on the device, at the size they have at one
// pixel per scene unit.
#include "label_thinning.h"
#include "map_labels.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace heliodex {

QPointF MapLabelLayer::device_anchor(const QPointF& anchor, const QTransform& to_device) {
    const QPointF p = to_device.map(anchor);
    return {std::round(p.x()), std::round(p.y())};
}

void MapLabelLayer::prepare_screen() {
    if (screen_ready_) return;
    screen_ready_ = true;
    const qreal half = pen.widthF() / 2.0;
    QRectF reach;
    qreal left = 0, top = 0, right = 0, bottom = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const QPointF& a = anchors_[i];
        const QRectF rel = entries_[i].box.translated(-a).adjusted(-half, -half, half, half);
        reach = i == 0 ? rel : reach.united(rel);
        if (i == 0) {
            left = right = a.x();
            top = bottom = a.y();
        } else {
            left = std::min(left, a.x());
            right = std::max(right, a.x());
            top = std::min(top, a.y());
            bottom = std::max(bottom, a.y());
        }
    }
    reach_ = reach;
    anchor_extent_ = QRectF(QPointF(left, top), QPointF(right, bottom));
    by_anchor_y_ = all_;
    std::sort(by_anchor_y_.begin(), by_anchor_y_.end(),
              [&](quint32 a, quint32 b) { return anchors_[a].y() < anchors_[b].y(); });

    // The items' bounds hold every label from the zoom at which the whole
    // layer spans about one label up: the labels reach f times their own
    // size into the scene then. Further out the farm is a speck under one
    // label, and labels at its edges may be cut. The factor is bounded so
    // that the bounds stay finite for maps near the limits of the numbers.
    // (A pixel more each way: the anchors are drawn on whole pixels.)
    reach.adjust(-1, -1, 1, 1);
    const qreal size = std::max({reach.width(), reach.height(), 1e-9});
    const qreal span = std::max(anchor_extent_.width(), anchor_extent_.height());
    const qreal f = std::clamp(2.0 * span / size, 1.0, 1e300 / size);
    screen_bounds_ = QRectF(QPointF(left + std::min(reach.left(), 0.0) * f, top + std::min(reach.top(), 0.0) * f),
                            QPointF(right + std::max(reach.right(), 0.0) * f, bottom + std::max(reach.bottom(), 0.0) * f));
    screen_bounds_ |= extent_;
}

QRectF MapLabelLayer::thinning_box(size_t i, qreal lod) const {
    // In pixels: the anchor's place at this zoom, the rectangle at its own size.
    const double g = GAP_PIXELS / 2.0;
    const QRectF& b = entries_[i].box;
    const QPointF& a = anchors_[i];
    return QRectF(a.x() * lod + (b.left() - a.x()) - g, a.y() * lod + (b.top() - a.y()) - g, b.width() + 2 * g,
                  b.height() + 2 * g);
}

void MapLabelLayer::thin_on_screen(qreal lod) const {
    std::vector<QRectF> kept;
    for (const MapLabelLayer* above : above_) {
        if (!above || !above->constant_size_) continue;
        const std::vector<char>& shown = above->shown_at(lod);
        for (size_t i = 0; i < shown.size(); ++i) {
            if (shown[i]) kept.push_back(above->thinning_box(i, lod));
        }
    }
    thin_labels(entries_.size(), [&](size_t i) { return thinning_box(i, lod); }, shown_, &kept);
}

const std::vector<quint32>& MapLabelLayer::near_on_screen(const QRectF& exposed, qreal lod) {
    if (entries_.size() < 256 || !(lod > 0)) return all_;
    // A label reaches reach_ / lod from its anchor in scene units, and its
    // anchor moves by up to half a pixel to the whole pixel.
    const qreal px = 1.0 / lod;
    const qreal lo = exposed.top() - (reach_.bottom() + 1.0) * px, hi = exposed.bottom() - (reach_.top() - 1.0) * px;
    const qreal xlo = exposed.left() - (reach_.right() + 1.0) * px, xhi = exposed.right() - (reach_.left() - 1.0) * px;
    auto y_of = [&](quint32 i) { return anchors_[i].y(); };
    const auto first = std::lower_bound(by_anchor_y_.begin(), by_anchor_y_.end(), lo,
                                        [&](quint32 i, qreal y) { return y_of(i) < y; });
    const auto last = std::upper_bound(first, by_anchor_y_.end(), hi, [&](qreal y, quint32 i) { return y < y_of(i); });
    // A good part of the layer: walking all of it in order costs less.
    if (size_t(last - first) * 4 > entries_.size()) return all_;
    near_.clear();
    for (auto it = first; it != last; ++it) {
        const qreal x = anchors_[*it].x();
        if (x >= xlo && x <= xhi) near_.push_back(*it);
    }
    std::sort(near_.begin(), near_.end());
    return near_;
}

void MapLabelLayer::paint_boxes_on_screen(QPainter* painter, const QRectF& exposed) {
    const QTransform to_device = painter->worldTransform();
    const qreal lod = QStyleOptionGraphicsItem::levelOfDetailFromTransform(to_device);
    const std::vector<char>& shown = shown_at(lod);
    const qreal half = pen.widthF() / 2.0;
    const QRectF seen = to_device.mapRect(exposed).adjusted(-half, -half, half, half);
    painter->setWorldTransform(QTransform());
    painter->setPen(pen);
    painter->setBrush(brush);
    for (quint32 i : near_on_screen(exposed, lod)) {
        if (!shown[i]) continue;
        const QRectF r = device_box(i, to_device);
        if (r.intersects(seen)) painter->drawRect(r);
    }
    painter->setWorldTransform(to_device);
}

void MapLabelLayer::paint_texts_on_screen(QPainter* painter, const QRectF& exposed) {
    const QTransform to_device = painter->worldTransform();
    const qreal lod = QStyleOptionGraphicsItem::levelOfDetailFromTransform(to_device);
    const std::vector<char>& shown = shown_at(lod);
    const QRectF seen = to_device.mapRect(exposed);
    painter->setWorldTransform(QTransform());
    painter->setFont(font);
    QPen text_pen;
    text_pen.setBrush(text_colour);
    painter->setPen(text_pen);
    painter->setBrush(Qt::NoBrush);
    for (quint32 i : near_on_screen(exposed, lod)) {
        if (!shown[i]) continue;
        const Entry& e = entries_[i];
        const QPointF pos = e.text_pos - anchors_[i] + device_anchor(anchors_[i], to_device);
        if (!QRectF(pos, sizes_[e.text]).intersects(seen)) continue;
        layout(e.text).draw(painter, pos);
    }
    painter->setWorldTransform(to_device);
}

}  // namespace heliodex
